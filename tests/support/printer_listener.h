#pragma once
// A network thermal printer stand-in on 127.0.0.1: every connection is one job, recorded whole when
// the sender closes it.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>

namespace testing_support {

class PrinterListener : public QObject {
public:
    PrinterListener();
    quint16 port() const { return _server.serverPort(); }
    const QList<QByteArray> &jobs() const { return _jobs; }
    int connections() const { return _connections; }
    // Turns the event loop until n jobs have arrived (or the time runs out).
    bool waitForJobs(int n, int timeoutMs = 10000) const;

private:
    QTcpServer _server;
    QList<QByteArray> _jobs;
    int _connections = 0;
};

// A printer that takes connections and never reads: its receive buffer is tiny, so a large job stalls.
class SilentPrinter {
public:
    SilentPrinter();
    ~SilentPrinter();
    quint16 port() const { return _port; }

private:
    int _fd = -1;
    quint16 _port = 0;
};

// A port on 127.0.0.1 that nothing listens on.
quint16 closedPort();

} // namespace testing_support
