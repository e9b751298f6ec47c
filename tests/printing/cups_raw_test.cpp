// The Linux raw backend against a real scheduler: the job must reach the printer byte for byte.
#include "printing/escpos.h"
#include "printing/raw_print.h"
#include "support/cups_server.h"
#include "support/printer_listener.h"
#include "support/run_task.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace testing_support;

TEST(CupsRaw, JobArrivesAtThePrinterUnchanged)
{
    CupsServer cups;
    if (!cups.start())
        GTEST_SKIP() << "no private CUPS scheduler here: " << cups.why().toStdString();
    PrinterListener printer;
    ASSERT_TRUE(cups.addRawQueue(u"tarvo_raw"_s, u"socket://127.0.0.1:%1"_s.arg(printer.port())))
        << cups.why().toStdString();

    QImage img(576, 700, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter(&img).fillRect(40, 30, 300, 600, Qt::black);
    const QByteArray bytes = escposFromImage(img, true);

    // Synchronous: the scheduler queues the job; its backend delivers it to the listener afterwards.
    ASSERT_EQ(windowsRawPrint(u"tarvo_raw"_s, bytes, u"INV-1"_s), ActionResult());
    ASSERT_TRUE(printer.waitForJobs(1, 30000)) << cups.errorLog().toStdString();
    EXPECT_EQ(printer.jobs().first(), bytes);

    EXPECT_EQ(windowsRawPrint(u"no_such_queue"_s, bytes, u"x"_s).text(), u"تعذر فتح الطابعة \"no_such_queue\""_s);
}
