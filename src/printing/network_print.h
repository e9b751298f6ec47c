#pragma once
#include <QByteArray>
#include <QString>
#include <QCoroTask>
#include <chrono>
#include <stdexcept>

// The printer could not be reached or dropped the connection (refused, unknown host, unreachable, reset).
class PrinterUnreachable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The printer took the connection but not the data in time.
class PrinterTimeout : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Sends one job over a fresh TCP connection (port 9100 printers): connect with the system's own
// connect time-out, write everything, wait at most writeTimeout for it to leave, close. The connection
// is closed on every path before a failure is passed on.
QCoro::Task<> sendToNetworkPrinter(QByteArray bytes, QString host, int port,
                                   std::chrono::milliseconds writeTimeout = std::chrono::seconds(10));
