#pragma once
// The HTTPS server: routes, authorisation and the test-only routes. Each worker thread reads through its own
// database connection; write transactions take turns (see Connections).
#include "auth.h"
#include "certs.h"
#include "connections.h"
#include "faults.h"
#include "options.h"

#include <QJsonObject>
#include <QString>
#include <memory>

namespace httplib {
class SSLServer;
struct Request;
struct Response;
}

class BackOffice {
public:
    // Opens the data folder, database, certificates and secret. Throws std::runtime_error.
    explicit BackOffice(const Options &options);
    ~BackOffice();

    // Binds to 127.0.0.1 and gives the port.
    int bind();
    // Serves until stop().
    void serve();
    void stop();

    // The start-up line: port, CA path, fault token and (when just seeded) the demo sign-in.
    QJsonObject startLine() const;

private:
    void routes();
    void answerErrors();
    void injectFaults();
    void dataRoutes();
    void authRoutes();
    void testRoutes();
    void table(const httplib::Request &req, httplib::Response &res);
    void call(const httplib::Request &req, httplib::Response &res, bool function);
    Caller requireCaller(const httplib::Request &req);
    bool faultAllowed(const httplib::Request &req, httplib::Response &res);

    Options _options;
    CertPaths _certs;
    std::unique_ptr<Connections> _connections;
    std::unique_ptr<Auth> _auth;
    std::unique_ptr<httplib::SSLServer> _server;
    Faults _faults;
    QString _faultToken;
    QJsonObject _demo;
    int _port = 0;
};
