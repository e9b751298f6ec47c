/*
 * Sends a job over TCP without blocking the thread: the coroutine sleeps in nextEvent and looks at
 * the socket again after each wake. Connecting and writing are two such loops, and fail turns the
 * socket's error into one of the two exception types.
 */
#include "printing/network_print.h"

#include "core/clock_timer.h"
#include "core/single_flight.h"

#include <QCoroSignal>
#include <QTcpSocket>
#include <memory>

namespace {

[[noreturn]] void fail(QTcpSocket &socket)
{
    const std::string text = socket.errorString().toStdString();
    if (socket.error() == QAbstractSocket::SocketTimeoutError)
        throw PrinterTimeout(text);
    throw PrinterUnreachable(text);
}

// Resumes on the socket's next state change, write progress or error, or when `limit` (if any) runs out.
QCoro::Task<> nextEvent(QTcpSocket &socket, const ClockTimer *limit)
{
    // Lives for one wait only; its destruction drops the connections made to it below.
    FlightSignal wake;
    if (limit)
        QObject::connect(limit, &ClockTimer::timeout, &wake, &FlightSignal::landed);
    QObject::connect(&socket, &QAbstractSocket::stateChanged, &wake, &FlightSignal::landed);
    QObject::connect(&socket, &QIODevice::bytesWritten, &wake, &FlightSignal::landed);
    QObject::connect(&socket, &QAbstractSocket::errorOccurred, &wake, &FlightSignal::landed);
    co_await qCoro(&wake, &FlightSignal::landed);
}

} // namespace

QCoro::Task<> sendToNetworkPrinter(QByteArray bytes, QString host, int port, std::chrono::milliseconds writeTimeout)
{
    const QString target = host.trimmed();
    // Checked before the cast to quint16, which would wrap 74636 round to 9100.
    if (port <= 0 || port > 65535)
        throw PrinterUnreachable("invalid port");

    auto socket = std::make_unique<QTcpSocket>();
    // No time-out of our own for the connection: the operating system's applies.
    socket->connectToHost(target, quint16(port));
    // A loop, since host lookup and connecting are separate states and each change wakes it.
    while (socket->state() != QAbstractSocket::ConnectedState && socket->state() != QAbstractSocket::UnconnectedState)
        co_await nextEvent(*socket, nullptr);
    if (socket->state() != QAbstractSocket::ConnectedState)
        fail(*socket);

    std::exception_ptr failure;
    try {
        if (socket->write(bytes) != bytes.size())
            fail(*socket);
        // Started once for the whole job, so progress does not extend it.
        ClockTimer limit;
        limit.start(writeTimeout);
        while (socket->bytesToWrite() > 0) {
            if (socket->state() != QAbstractSocket::ConnectedState)
                fail(*socket);
            if (!limit.isActive())
                throw PrinterTimeout("write timed out");
            co_await nextEvent(*socket, &limit);
        }
        // The loop ends once nothing is queued, whatever the state, so the connection is checked
        // once more.
        if (socket->state() != QAbstractSocket::ConnectedState)
            fail(*socket);
    } catch (...) {
        failure = std::current_exception();
    }

    if (failure) {
        socket->abort();
        std::rethrow_exception(failure);
    }
    // Everything has left our buffer, so this closes at once (FIN after the queued data).
    socket->disconnectFromHost();
    socket->abort();
}
