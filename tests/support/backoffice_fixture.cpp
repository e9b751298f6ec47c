/*
 * Runs the back office as a child process for a test and talks to it over HTTPS. Starting it
 * yields one JSON line with the port, the CA file and any demo data, and the later calls build on
 * these, so they need a started server. Ordinary requests get a bearer token and the API prefix,
 * control requests get the fault token, and both end in the same blocking send. Control calls and
 * sign-ins throw on an unexpected answer, while plain requests hand the reply to the caller to
 * judge.
 */
#include "support/backoffice_fixture.h"

#include "core/json_text.h"

#include <httplib.h>

#include <QDir>
#include <QJsonDocument>
#include <QUuid>
#include <csignal>
#include <stdexcept>
#include <sys/prctl.h>

using namespace Qt::StringLiterals;

namespace testing_support {

namespace {

// Wrapping the text in brackets lets a bare value parse as well as an object or array: 5 becomes
// [5], and element 0 is 5. An empty body gives Undefined, and text that is not JSON comes back as
// a string, so a reply can be inspected in each case.
QJsonValue decode(const QByteArray &raw)
{
    if (raw.isEmpty())
        return QJsonValue::Undefined;
    QJsonParseError err;
    const QJsonDocument d = QJsonDocument::fromJson("[" + raw + "]", &err);
    if (err.error != QJsonParseError::NoError)
        return QString::fromUtf8(raw);
    return d.array().at(0);
}

// PBKDF2 rounds of the fixture's stored passwords: a tenth of a millisecond a hash instead of the real
// server's tenth of a second, at every start, sign-in and tenant made.
constexpr int kPasswordRounds = 100;

// Only builds the exception; the caller throws it. The raw body goes into the message so that a
// failed test shows what the server said.
std::runtime_error failure(const char *what, const Reply &r)
{
    return std::runtime_error(std::string(what) + ": status " + std::to_string(r.status) + " " + r.raw.toStdString());
}

} // namespace

BackOfficeProcess::BackOfficeProcess() : BackOfficeProcess(Config{}) {}

// The fault token and demo password are made once per object, not per start, so they stay the same
// when a test stops the server and starts it again.
BackOfficeProcess::BackOfficeProcess(Config config)
    : _config(config),
      _faultToken(QUuid::createUuid().toString(QUuid::Id128)),
      _demoPassword(QUuid::createUuid().toString(QUuid::Id128).left(16))
{
    if (!_dir.isValid())
        throw std::runtime_error("no temporary folder for the back office");
    // The blocking client writes with plain socket writes: a dropped connection must fail the call, not
    // end the test program.
    std::signal(SIGPIPE, SIG_IGN);
    start();
}

BackOfficeProcess::~BackOfficeProcess()
{
    stop();
}

void BackOfficeProcess::start()
{
    // A second call while the server runs does nothing, so the port and the demo data stay valid.
    if (running())
        return;
    // A restart passes the port learned at the first start, so base() keeps its value. The data
    // survives a restart only with a persistent config, which puts the database in a file; in
    // memory it ends with the process.
    QStringList args{"--port", QString::number(_port), "--data", _dir.path(), "--fault-token", _faultToken,
                     "--demo-password", _demoPassword, "--password-rounds", QString::number(kPasswordRounds), "--db",
                     _config.persistent ? QDir(_dir.path()).filePath("backoffice.sqlite") : u":memory:"_s};
    if (_config.seedDemo) {
        args << "--seed-demo";
#ifdef TARVO_PIN_POOL
        // The demo PINs hashed once per test build; a benchmark build without the pool hashes them at start.
        args << "--pin-pool" << QStringLiteral(TARVO_PIN_POOL);
#endif
    }
    _process = std::make_unique<QProcess>();
    _process->setProgram(QStringLiteral(TARVO_BACKOFFICE_BIN));
    _process->setArguments(args);
    // Standard output is kept for the start-up line read below, while the server's error output
    // goes straight to that of the test program.
    _process->setReadChannel(QProcess::StandardOutput);
    _process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The server goes with the test program, even when the test crashes.
    _process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    _process->start();
    if (!_process->waitForStarted(10000))
        throw std::runtime_error("tarvo-backoffice did not start: " + _process->errorString().toStdString());
    // Data can arrive in pieces, so the loop waits for a whole line and not just for the first
    // bytes. The 60 seconds apply to each wait, and a server that exits early ends the loop with
    // an exception.
    while (!_process->canReadLine()) {
        if (_process->state() != QProcess::Running || !_process->waitForReadyRead(60000))
            throw std::runtime_error("tarvo-backoffice gave no start-up line");
    }
    // A line that is not a JSON object gives an empty object here, hence port 0 and an empty path,
    // which the check below rejects.
    const QJsonObject line = QJsonDocument::fromJson(_process->readLine()).object();
    _port = line.value("port").toInt();
    _caFile = line.value("ca").toString();
    if (_port <= 0 || _caFile.isEmpty())
        throw std::runtime_error("tarvo-backoffice gave a bad start-up line");
    if (line.contains("demo"))
        _demo = line.value("demo").toObject();
}

// Asks the server to end and waits up to 10 seconds before killing it. Does nothing when there is
// no process, so calling it again, or from the destructor after a test stopped the server, is
// fine.
void BackOfficeProcess::stop()
{
    if (!_process)
        return;
    if (_process->state() != QProcess::NotRunning) {
        _process->terminate();
        if (!_process->waitForFinished(10000)) {
            _process->kill();
            _process->waitForFinished(5000);
        }
    }
    // The port, CA path and demo data are kept; only the process object goes, and start() makes a
    // new one.
    _process.reset();
}

bool BackOfficeProcess::running() const
{
    // A process that is still starting does not count as running.
    return _process && _process->state() == QProcess::Running;
}

QString BackOfficeProcess::base() const
{
    return u"https://127.0.0.1:%1/api/db"_s.arg(_port);
}

QList<QSslCertificate> BackOfficeProcess::caCerts() const
{
    return QSslCertificate::fromPath(_caFile);
}

// Gives the first employee with this role, or an empty object when none has it or no demo data was
// reported.
QJsonObject BackOfficeProcess::demoEmployee(const QString &role) const
{
    for (const QJsonValue &e : _demo.value("employees").toArray())
        if (e.toObject().value("role").toString() == role)
            return e.toObject();
    return {};
}

Reply BackOfficeProcess::requestRaw(const std::string &method, const std::string &fullPath, const QByteArray &body,
                                    const std::multimap<std::string, std::string> &headers) const
{
    // Each call opens its own connection, so no state carries over from one request to the next.
    httplib::SSLClient client("127.0.0.1", _port);
    client.set_ca_cert_path(QFile::encodeName(_caFile).constData());
    // The certificate is checked against the CA file the server named at start-up, so a request
    // made before that cannot succeed.
    client.enable_server_certificate_verification(true);
    client.set_connection_timeout(10);
    client.set_read_timeout(60);
    httplib::Request req;
    req.method = method;
    req.path = fullPath;
    for (const auto &[k, v] : headers)
        req.headers.emplace(k, v);
    // POST and PATCH count as having a JSON body even when it is empty; other methods only when
    // one is given. A Content-Type passed by the caller wins, because the headers were copied
    // first.
    if (!body.isEmpty() || method == "POST" || method == "PATCH") {
        req.body = body.toStdString();
        if (!req.has_header("Content-Type"))
            req.headers.emplace("Content-Type", "application/json");
    }
    Reply r;
    const httplib::Result res = client.send(req);
    // No answer at all, as after a dropped connection or a timeout, comes back as an untouched
    // Reply and not as an exception, so tests can look at that case too.
    if (!res)
        return r;
    r.status = res->status;
    r.raw = QByteArray::fromStdString(res->body);
    r.body = decode(r.raw);
    for (const auto &[k, v] : res->headers)
        r.headers.emplace(k, v);
    return r;
}

Reply BackOfficeProcess::request(const std::string &method, const std::string &path, const QJsonValue &body,
                                 const QString &bearer, const std::multimap<std::string, std::string> &headers) const
{
    std::multimap<std::string, std::string> h = headers;
    // An empty bearer stands for a guest. The headers are a multimap, so a caller that also passes
    // Authorization would send two of them.
    h.emplace("Authorization", "Bearer " + (bearer.isEmpty() ? std::string("tarvo-guestx") : bearer.toStdString()));
    if (!h.count("Accept"))
        h.emplace("Accept", "application/json");
    // Undefined means no body; a JSON null is a value and still goes through jsonText.
    return requestRaw(method, "/api/db" + path, body.isUndefined() ? QByteArray() : jsonText(body), h);
}

// The path is used as given, without the /api/db prefix, and the header carries the token the
// server was started with.
Reply BackOfficeProcess::admin(const std::string &method, const std::string &path, const QJsonValue &body) const
{
    return requestRaw(method, path, jsonText(body), {{"X-Fault-Token", _faultToken.toStdString()}});
}

void BackOfficeProcess::fault(const QJsonObject &rule)
{
    const Reply r = admin("POST", "/__test/faults", rule);
    // Throwing here keeps a test from going on without its fault and passing for the wrong reason.
    if (r.status != 200)
        throw failure("fault not set", r);
}

void BackOfficeProcess::clearFaults()
{
    const Reply r = admin("DELETE", "/__test/faults", QJsonValue::Undefined);
    if (r.status != 200)
        throw failure("faults not cleared", r);
}

int BackOfficeProcess::pendingFaults() const
{
    const Reply r = admin("GET", "/__test/faults", QJsonValue::Undefined);
    if (r.status != 200)
        throw failure("faults not read", r);
    return r.body.toObject().value("pending").toInt();
}

void BackOfficeProcess::expireTokens()
{
    const Reply r = admin("POST", "/__test/expire-tokens");
    if (r.status != 200)
        throw failure("tokens not expired", r);
}

TenantLogin BackOfficeProcess::createTenant(const QJsonObject &options)
{
    const Reply r = admin("POST", "/__test/tenant", options);
    if (r.status != 200)
        throw failure("tenant not created", r);
    const QJsonObject o = r.body.toObject();
    // The values fill the struct by position, so their order must match the fields of TenantLogin.
    return {o.value("tenant_id").toString(), o.value("email").toString(), o.value("password").toString(),
            o.value("account_number").toString(), o.value("employees").toArray()};
}

Tokens BackOfficeProcess::signIn(const QString &email, const QString &password, const QString &deviceId)
{
    const Reply r = request("POST", "/functions/v1/auth-login",
                            QJsonObject{{"email", email}, {"password", password}, {"device_id", deviceId}});
    const QJsonObject o = r.body.toObject();
    // A 200 without a text access_token also counts as a failure, so callers never go on with an
    // empty token in its place.
    if (r.status != 200 || !o.value("access_token").isString())
        throw failure("sign-in failed", r);
    return {o.value("access_token").toString(), o.value("refresh_token").toString(), o};
}

Tokens BackOfficeProcess::signInDemo()
{
    return signIn(demoEmail(), demoPassword());
}

} // namespace testing_support
