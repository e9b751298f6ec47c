/*
 * Runs a throwaway cupsd as a child process, with its configuration, spool and logs under one
 * temporary folder. start() builds the folder, writes both configuration files, launches the
 * daemon and waits for its socket; addRawQueue() then goes through _admin(), which runs lpadmin
 * against that socket. When either fails it returns false and leaves the reason in _why. The
 * destructor stops the daemon before the folder is removed with the other members.
 */
#include "support/cups_server.h"

#include "support/run_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace testing_support {

namespace {
bool writeFile(const QString &path, const QString &text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) >= 0;
}
} // namespace

CupsServer::~CupsServer()
{
    // terminate() lets cupsd exit by itself; kill() follows after five seconds. The waits keep the
    // folder in place while the daemon winds down.
    if (_cupsd.state() != QProcess::NotRunning) {
        _cupsd.terminate();
        if (!_cupsd.waitForFinished(5000)) {
            _cupsd.kill();
            _cupsd.waitForFinished(2000);
        }
    }
}

QString CupsServer::socketPath() const
{
    return _dir ? _dir->filePath(u"run/cups.sock"_s) : QString();
}

QString CupsServer::errorLog() const
{
    // Before start() there is no folder: the file then has no name, open() fails and the log reads
    // as empty.
    QFile f(_dir ? _dir->filePath(u"log/error_log"_s) : QString());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

bool CupsServer::start()
{
    // A given path list replaces PATH, so cupsd is looked for in these two folders only.
    const QString cupsd = QStandardPaths::findExecutable(u"cupsd"_s, {"/usr/sbin", "/usr/local/sbin"});
    if (cupsd.isEmpty()) {
        _why = u"cupsd is not installed"_s;
        return false;
    }
    _dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + u"/tarvo-cups-XXXXXX"_s);
    if (!_dir->isValid()) {
        _why = u"no temporary folder"_s;
        return false;
    }
    const QString root = _dir->path();
    // The backends run as the unprivileged print user and must reach the spool.
    QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                    | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                    | QFileDevice::ExeOther);
    for (const char *sub : {"conf/ppd", "spool", "cache", "state", "log", "run"})
        QDir(root).mkpath(QString::fromLatin1(sub));

    // Listening on the socket alone opens no TCP port. No operation asks for a login, so lpadmin
    // can add queues without a password.
    const QString conf = u"Listen %1/run/cups.sock\n"
                             "LogLevel info\n"
                             "WebInterface No\n"
                             "Browsing No\n"
                             "DefaultAuthType None\n"
                             "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                             "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                             "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n"_s
                             .arg(root);
    // Backends and data come from the installed CUPS, while what the daemon writes goes below
    // root.
    const QString files = u"ServerRoot %1/conf\n"
                              "RequestRoot %1/spool\n"
                              "CacheDir %1/cache\n"
                              "StateDir %1/state\n"
                              "TempDir %1/spool\n"
                              "AccessLog %1/log/access_log\n"
                              "ErrorLog %1/log/error_log\n"
                              "PageLog %1/log/page_log\n"
                              "ServerBin /usr/lib/cups\n"
                              "DataDir /usr/share/cups\n"
                              "FileDevice No\n"_s
                              .arg(root);
    if (!writeFile(root + u"/conf/cupsd.conf"_s, conf)
        || !writeFile(root + u"/conf/cups-files.conf"_s, files)) {
        _why = u"could not write the configuration"_s;
        return false;
    }

    _cupsd.setProgram(cupsd);
    // -f keeps cupsd in the foreground. Otherwise the started process would fork and exit, and
    // _cupsd would read NotRunning while the daemon lives on.
    _cupsd.setArguments({u"-f"_s, u"-c"_s, root + u"/conf/cupsd.conf"_s,
                         u"-s"_s, root + u"/conf/cups-files.conf"_s});
    _cupsd.setProcessChannelMode(QProcess::MergedChannels);
    _cupsd.start();
    if (!_cupsd.waitForStarted(5000)) {
        _why = u"cupsd did not start: "_s + _cupsd.errorString();
        return false;
    }
    // An early exit ends the wait too, so a refused configuration does not cost the full ten
    // seconds; the state check below tells the two cases apart.
    const bool up = waitUntil([&] { return QFileInfo::exists(socketPath()) || _cupsd.state() == QProcess::NotRunning; },
                              10000);
    if (!up || _cupsd.state() == QProcess::NotRunning) {
        _why = u"cupsd exited: "_s + QString::fromUtf8(_cupsd.readAll()) + errorLog();
        return false;
    }
    // Set only once the socket exists, so a failed start leaves the environment as it was.
    qputenv("CUPS_SERVER", socketPath().toUtf8());
    return true;
}

bool CupsServer::_admin(const QStringList &args)
{
    QProcess lpadmin;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"CUPS_SERVER"_s, socketPath());
    lpadmin.setProcessEnvironment(env);
    lpadmin.setProcessChannelMode(QProcess::MergedChannels);
    lpadmin.start(u"lpadmin"_s, args);
    // waitForFinished() is also false when lpadmin cannot be started, not just after 15 seconds.
    if (!lpadmin.waitForFinished(15000) || lpadmin.exitCode() != 0) {
        _why = u"lpadmin failed: "_s + QString::fromUtf8(lpadmin.readAll());
        return false;
    }
    return true;
}

bool CupsServer::addRawQueue(const QString &name, const QString &deviceUri)
{
    // -E has to follow -p to enable the queue and accept jobs; ahead of it, it would ask for
    // encryption instead.
    return _admin({u"-p"_s, name, u"-E"_s, u"-v"_s, deviceUri});
}

} // namespace testing_support
