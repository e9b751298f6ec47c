#include "support/cups_server.h"

#include "support/run_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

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
    return _dir ? _dir->filePath(QStringLiteral("run/cups.sock")) : QString();
}

QString CupsServer::errorLog() const
{
    QFile f(_dir ? _dir->filePath(QStringLiteral("log/error_log")) : QString());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

bool CupsServer::start()
{
    const QString cupsd = QStandardPaths::findExecutable(QStringLiteral("cupsd"), {"/usr/sbin", "/usr/local/sbin"});
    if (cupsd.isEmpty()) {
        _why = QStringLiteral("cupsd is not installed");
        return false;
    }
    _dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tarvo-cups-XXXXXX"));
    if (!_dir->isValid()) {
        _why = QStringLiteral("no temporary folder");
        return false;
    }
    const QString root = _dir->path();
    // The backends run as the unprivileged print user and must reach the spool.
    QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                    | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                    | QFileDevice::ExeOther);
    for (const char *sub : {"conf/ppd", "spool", "cache", "state", "log", "run"})
        QDir(root).mkpath(QString::fromLatin1(sub));

    const QString conf = QStringLiteral(
                             "Listen %1/run/cups.sock\n"
                             "LogLevel info\n"
                             "WebInterface No\n"
                             "Browsing No\n"
                             "DefaultAuthType None\n"
                             "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                             "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                             "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
                             .arg(root);
    const QString files = QStringLiteral(
                              "ServerRoot %1/conf\n"
                              "RequestRoot %1/spool\n"
                              "CacheDir %1/cache\n"
                              "StateDir %1/state\n"
                              "TempDir %1/spool\n"
                              "AccessLog %1/log/access_log\n"
                              "ErrorLog %1/log/error_log\n"
                              "PageLog %1/log/page_log\n"
                              "ServerBin /usr/lib/cups\n"
                              "DataDir /usr/share/cups\n"
                              "FileDevice No\n")
                              .arg(root);
    if (!writeFile(root + QStringLiteral("/conf/cupsd.conf"), conf)
        || !writeFile(root + QStringLiteral("/conf/cups-files.conf"), files)) {
        _why = QStringLiteral("could not write the configuration");
        return false;
    }

    _cupsd.setProgram(cupsd);
    _cupsd.setArguments({QStringLiteral("-f"), QStringLiteral("-c"), root + QStringLiteral("/conf/cupsd.conf"),
                         QStringLiteral("-s"), root + QStringLiteral("/conf/cups-files.conf")});
    _cupsd.setProcessChannelMode(QProcess::MergedChannels);
    _cupsd.start();
    if (!_cupsd.waitForStarted(5000)) {
        _why = QStringLiteral("cupsd did not start: ") + _cupsd.errorString();
        return false;
    }
    const bool up = waitUntil([&] { return QFileInfo::exists(socketPath()) || _cupsd.state() == QProcess::NotRunning; },
                              10000);
    if (!up || _cupsd.state() == QProcess::NotRunning) {
        _why = QStringLiteral("cupsd exited: ") + QString::fromUtf8(_cupsd.readAll()) + errorLog();
        return false;
    }
    qputenv("CUPS_SERVER", socketPath().toUtf8());
    return true;
}

bool CupsServer::_admin(const QStringList &args)
{
    QProcess lpadmin;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CUPS_SERVER"), socketPath());
    lpadmin.setProcessEnvironment(env);
    lpadmin.setProcessChannelMode(QProcess::MergedChannels);
    lpadmin.start(QStringLiteral("lpadmin"), args);
    if (!lpadmin.waitForFinished(15000) || lpadmin.exitCode() != 0) {
        _why = QStringLiteral("lpadmin failed: ") + QString::fromUtf8(lpadmin.readAll());
        return false;
    }
    return true;
}

bool CupsServer::addRawQueue(const QString &name, const QString &deviceUri)
{
    return _admin({QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"), deviceUri});
}

} // namespace testing_support
