#pragma once
// What the benchmarks that run against the development back office share: the back office itself, a
// network printer on loopback, the UI thread's heartbeat, resident memory and the supermarket's products.
#include "bench_server.h"
#include "core/api.h"
#include "printing/printer_service.h"
#include "services/desktop_notifier.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <malloc.h>
#include <memory>
#include <stdexcept>
#include <vector>

namespace bench_support {

using Steady = std::chrono::steady_clock;

template <typename Pred>
void waitFor(Pred pred, int timeoutMs = 300000)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeoutMs)
            throw std::runtime_error("timed out");
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
}

// The longest time between two beats of a 1 ms timer while it runs.
class Heartbeat {
public:
    Heartbeat()
    {
        _timer.setTimerType(Qt::PreciseTimer);
        _timer.setInterval(1);
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            const auto now = Steady::now();
            _longest = std::max(_longest, now - _last);
            _last = now;
        });
        _last = Steady::now();
        _timer.start();
    }
    double longestMs()
    {
        _longest = std::max(_longest, Steady::now() - _last);
        return std::chrono::duration<double, std::milli>(_longest).count();
    }

private:
    QTimer _timer;
    Steady::time_point _last;
    Steady::duration _longest{};
};

// What the heap's blocks in use hold, in every arena: resident memory less this is the allocator's own
// (freed pages it keeps, fragments) and the code's.
inline double heapInUseMb()
{
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / 1048576.0;
}

inline double residentMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

class NoNotifications : public DesktopNotifier {
public:
    QCoro::Task<bool> init(NotificationIdentity) override { co_return false; }
    QCoro::Task<bool> show(int, QString, QString, QString) override { co_return false; }
};

// A network printer on loopback: when each job's last byte arrived (the sender closes after it), the raster
// rows it was sent, and the last job's bytes.
class Printer {
public:
    Printer()
    {
        if (!_server.listen(QHostAddress::LocalHost, 0))
            throw std::runtime_error("printer could not listen");
        QObject::connect(&_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *s = _server.nextPendingConnection()) {
                auto bytes = std::make_shared<QByteArray>();
                QObject::connect(s, &QTcpSocket::readyRead, s, [s, bytes] { bytes->append(s->readAll()); });
                QObject::connect(s, &QTcpSocket::disconnected, s, [this, s, bytes] {
                    bytes->append(s->readAll());
                    done.push_back(Steady::now());
                    rows.push_back(rasterRows(*bytes));
                    last = *bytes;
                    s->deleteLater();
                });
            }
        });
    }
    quint16 port() const { return _server.serverPort(); }
    std::vector<Steady::time_point> done;
    std::vector<int> rows;
    QByteArray last;

private:
    // The height in dots of every "GS v 0" raster block of a job.
    static int rasterRows(const QByteArray &b)
    {
        int total = 0;
        for (qsizetype i = b.indexOf("\x1d\x76\x30"); i >= 0 && i + 8 <= b.size(); i = b.indexOf("\x1d\x76\x30", i + 8)) {
            const int width = quint8(b[i + 4]) | quint8(b[i + 5]) << 8;
            const int height = quint8(b[i + 6]) | quint8(b[i + 7]) << 8;
            total += height;
            i += qsizetype(width) * height;
        }
        return total;
    }
    QTcpServer _server;
};

// One of a supermarket's products as the back office takes it.
inline QJsonObject productRow(int i)
{
    using namespace Qt::StringLiterals;
    QJsonObject p;
    p.insert("name", u"Item %1"_s.arg(i));
    p.insert("name_ar", u"صنف رقم %1"_s.arg(i));
    p.insert("base_price", 1 + i % 500);
    p.insert("tax_inclusive", true);
    p.insert("vat_category", "S");
    p.insert("barcode", u"628%1"_s.arg(i, 10, 10, QLatin1Char('0')));
    p.insert("sku", u"SKU-%1"_s.arg(i));
    p.insert("sort_order", i % 50);
    p.insert("track_inventory", true);
    p.insert("stock_quantity", 100000);
    p.insert("cost_price", 0.5);
    p.insert("min_stock_alert", 5);
    return p;
}

// The supermarket's first `count` products added on the back office, in batches.
inline void addProducts(Api &api, int count)
{
    for (int from = 0; from < count; from += 5000) {
        QJsonArray rows;
        for (int i = from; i < std::min(count, from + 5000); ++i)
            rows.append(productRow(i));
        Api::SendOptions s;
        s.json = rows;
        s.timeout = std::chrono::milliseconds(240000);
        testing_support::runTask(api.send("POST", QStringLiteral("/rest/v1/products"), s), 300000);
    }
}

// Receipts to the printer on loopback, no kitchen tickets.
inline void printReceiptsTo(PrinterService &printers, const Printer &printer)
{
    PrinterSettings receipt;
    receipt.mode = PrintMode::network;
    receipt.host = QStringLiteral("127.0.0.1");
    receipt.port = printer.port();
    testing_support::runTask(printers.save(receipt));
    PrinterSettings kitchen;
    kitchen.mode = PrintMode::off;
    testing_support::runTask(printers.saveKitchen(kitchen));
}

} // namespace bench_support
