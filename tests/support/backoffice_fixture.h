#pragma once
// The development back office as a test fixture: starts `tarvo-backoffice` on a free port with a temporary
// data folder, seeded with the demo café, and stops it at the end of the test. Its stored passwords take
// few hashing rounds and the demo's PINs come from the build's PIN pool, drawn at random at each start.
//
//     testing_support::BackOfficeProcess bo;              // running once constructed; throws when it cannot start
//     Api api(bo.base(), bo.caCerts());                   // the client trusts the fixture's own CA
//     auto t = bo.signInDemo();                           // access and refresh token of the demo owner
//     bo.fault({{"path", "/rest/v1/rpc/app_submit_sale"}, {"kind", "drop_after"}});
//     bo.stop(); ... bo.start();                          // the server goes away and comes back on the same port
//
// Faults (see fault()): the next `count` (default 1) requests whose path below the base starts with `path`
// (and, when given, whose `method` matches) get one of the kinds
//     "status"      answer `status` (default 503) with `body` or an error body, without running the handler
//     "delay"       wait `delay_ms`, then answer normally
//     "delay_body"  answer normally but stall `delay_ms` between the head and the body
//     "trickle_body" answer normally, the body in eight pieces, each `delay_ms` after the one before
//     "drop_before" close the connection before the handler runs (nothing happens on the server)
//     "drop_after"  run the handler, keep its writes, then close the connection without an answer
// Note that Qt's HTTP stack resends a request (POST included) by itself, up to three more times, when the
// connection closes before any answer arrived; a test of a lost answer through `Api` gives `count` 4 or
// more, and each try's write stands on the server.
//
// All helpers here block (a plain HTTPS client, no event loop): this is test code only.
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QProcess>
#include <QSslCertificate>
#include <QString>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <utility>

namespace testing_support {

struct Tokens {
    QString access;
    QString refresh;
    QJsonObject answer; // the whole token answer
};

// A tenant made by createTenant(): the owner's sign-in and the employees made with it.
struct TenantLogin {
    QString tenantId;
    QString email;
    QString password;
    QString accountNumber;
    QJsonArray employees; // employee_profiles rows
};

// A plain answer of request().
struct Reply {
    int status = 0; // 0: no answer (connection failed or dropped)
    QJsonValue body; // decoded JSON; raw text as a string when it is not JSON; Undefined when empty
    QByteArray raw;
    std::multimap<std::string, std::string> headers;
};

class BackOfficeProcess {
public:
    struct Config {
        bool persistent = false; // a file database in the data folder that survives stop() and start()
        bool seedDemo = true;
    };

    BackOfficeProcess();
    explicit BackOfficeProcess(Config config);
    ~BackOfficeProcess();
    BackOfficeProcess(const BackOfficeProcess &) = delete;
    BackOfficeProcess &operator=(const BackOfficeProcess &) = delete;

    // Starts again after stop(), on the same port and data folder. With an in-memory database the data
    // (and the demo's PINs) are new; demo() follows.
    void start();
    void stop();
    bool running() const;

    QString base() const; // "https://127.0.0.1:<port>/api/db"
    int port() const { return _port; }
    QString caFile() const { return _caFile; }
    QList<QSslCertificate> caCerts() const;
    QString faultToken() const { return _faultToken; }
    QString dataDir() const { return _dir.path(); }

    // The demo sign-in: {email, password, pin (the admin PIN), tenant_id,
    // employees: [{id, name, role, pin, is_active}]}.
    const QJsonObject &demo() const { return _demo; }
    QString demoEmail() const { return _demo.value("email").toString(); }
    QString demoPassword() const { return _demo.value("password").toString(); }
    QString demoPin() const { return _demo.value("pin").toString(); }
    QString demoTenantId() const { return _demo.value("tenant_id").toString(); }
    // The first demo employee with the role ("cashier", "branch_manager", ...): {id, name, role, pin, is_active}.
    QJsonObject demoEmployee(const QString &role) const;

    void fault(const QJsonObject &rule);
    void clearFaults();
    // The requests the fault rules still wait for: one fewer once a request a rule matched has arrived.
    // A delay is cut short when the server stops, so a delay may outlast any time limit a test waits out.
    int pendingFaults() const;
    // Every access token issued so far is expired from now on (refresh tokens stay valid).
    void expireTokens();
    // Another tenant with its owner. Options: name, email, password, confirmed (default true), onboarded
    // (default true), role (the signing-in user's, default owner), admin_pin, employees ([{name, role, pin, permissions?, branch_id?}]).
    TenantLogin createTenant(const QJsonObject &options = {});

    Tokens signIn(const QString &email, const QString &password,
                  const QString &deviceId = QStringLiteral("fixture-device"));
    Tokens signInDemo();

    // One HTTPS request: path below the base (query included, already encoded), optional JSON body and
    // bearer token (none: the public token), extra headers.
    Reply request(const std::string &method, const std::string &path, const QJsonValue &body = QJsonValue::Undefined,
                  const QString &bearer = {}, const std::multimap<std::string, std::string> &headers = {}) const;
    // The same on a path outside the base (for example "/__test/faults").
    Reply requestRaw(const std::string &method, const std::string &fullPath, const QByteArray &body,
                     const std::multimap<std::string, std::string> &headers) const;

private:
    Reply admin(const std::string &method, const std::string &path, const QJsonValue &body = QJsonObject{}) const;

    Config _config;
    QTemporaryDir _dir;
    std::unique_ptr<QProcess> _process;
    int _port = 0;
    QString _caFile;
    QString _faultToken;
    QString _demoPassword;
    QJsonObject _demo;
};

} // namespace testing_support
