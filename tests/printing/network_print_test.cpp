#include "printing/network_print.h"
#include "support/printer_listener.h"
#include "support/run_task.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace testing_support;
using namespace std::chrono_literals;

TEST(NetworkPrint, SendsTheWholeJobAndCloses)
{
    PrinterListener printer;
    QByteArray bytes(300000, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i % 251);
    runTask(sendToNetworkPrinter(bytes, u"  127.0.0.1 "_s, printer.port()));
    ASSERT_TRUE(printer.waitForJobs(1));
    EXPECT_EQ(printer.jobs().first(), bytes);
}

TEST(NetworkPrint, ClosedPortIsUnreachable)
{
    EXPECT_THROW(runTask(sendToNetworkPrinter("x", u"127.0.0.1"_s, closedPort())), PrinterUnreachable);
    EXPECT_THROW(runTask(sendToNetworkPrinter("x", u"127.0.0.1"_s, 0)), PrinterUnreachable);
}

TEST(NetworkPrint, SilentPeerTimesOut)
{
    SilentPrinter printer;
    // Far more than the socket buffers of both ends hold.
    const QByteArray bytes(16 * 1024 * 1024, '\x55');
    QElapsedTimer t;
    t.start();
    EXPECT_THROW(runTask(sendToNetworkPrinter(bytes, u"127.0.0.1"_s, printer.port(), 1500ms)),
                 PrinterTimeout);
    // Not before its time limit; a hang would hold runTask to its own deadline.
    EXPECT_GE(t.elapsed(), 1400);
}
