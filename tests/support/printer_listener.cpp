/*
 * Gives tests loopback TCP endpoints to print to. The first gathers what each connection sends
 * inside Qt signal handlers, so its jobs grow only while the event loop turns, as waitForJobs
 * makes it do. The second is a bare socket that listens but is never accepted from or read.
 */
#include "support/printer_listener.h"

#include "support/run_task.h"

#include <QTcpSocket>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>

namespace testing_support {

PrinterListener::PrinterListener()
{
    if (!_server.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("printer listener could not listen");
    connect(&_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = _server.nextPendingConnection()) {
            ++_connections;
            // Shared by the two handlers below, so each connection fills a buffer of its own and
            // overlapping jobs do not mix.
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, socket, [socket, buffer] { buffer->append(socket->readAll()); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket, buffer] {
                // Takes bytes that are still unread when the connection ends, before the job is
                // stored.
                buffer->append(socket->readAll());
                _jobs.append(*buffer);
                socket->deleteLater();
            });
        }
    });
}

bool PrinterListener::waitForJobs(int n, int timeoutMs) const
{
    return waitUntil([&] { return _jobs.size() >= n; }, timeoutMs);
}

SilentPrinter::SilentPrinter()
{
    _fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Set before listen because connections inherit the listening socket's buffer size.
    int small = 2048;
    ::setsockopt(_fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(_fd, 8) != 0)
        throw std::runtime_error("silent printer could not listen");
    // Port 0 let the system choose, so the real number has to be read back.
    socklen_t len = sizeof addr;
    ::getsockname(_fd, reinterpret_cast<sockaddr *>(&addr), &len);
    _port = ntohs(addr.sin_port);
}

SilentPrinter::~SilentPrinter()
{
    if (_fd >= 0)
        ::close(_fd);
}

quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace testing_support
