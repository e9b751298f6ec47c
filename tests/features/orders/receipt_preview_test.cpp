// The receipt preview: the picture at the receipt printer's width, printing on demand whatever the
// automatic setting says, errors keep the dialog open, and closing ends the wait.
#include "app/app_services.h"
#include "features/orders/receipt_preview.h"
#include "orders_case.h"
#include "printing/printer_service.h"
#include "support/app_harness.h"
#include "support/printer_listener.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "support/url_catcher.h"
#include "ui/busy_button.h"
#include "ui/modal_dialog.h"
#include "ui/snack.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using testing_support::runTask;
using testing_support::waitUntil;

namespace {

// Each test saves its printer settings if it needs any, starts the preview as a coroutine over a
// bare window and polls until the dialog is visible. It then drives the dialog's own buttons and
// reads the outcome from the snack on that window. Closing the dialog lets the coroutine finish,
// which the tests see through a flag or the task itself. The sample receipt is consistent in
// itself: 2 at 11.5 make 23, which is 20 plus 3 VAT, and its number returns in the PDF's file
// name.
ReceiptDoc sampleDoc()
{
    ReceiptDoc doc;
    doc.number = u"INV-T01-000042"_s;
    doc.issuedAt = QDateTime::currentDateTime();
    ReceiptItem item;
    item.name = u"قهوة عربية"_s;
    item.quantity = 2;
    item.price = 11.5;
    item.total = 23;
    doc.items << item;
    doc.subtotal = 20;
    doc.vat = 3;
    doc.total = 23;
    doc.paymentMethod = u"cash"_s;
    return doc;
}

// The host is fixed to loopback, so a test picks its outcome by port alone: a listener's port
// takes the job, a closed one makes it fail.
PrinterSettings network(quint16 port, int paper, bool autoPrint)
{
    PrinterSettings p;
    p.mode = PrintMode::network;
    p.host = u"127.0.0.1"_s;
    p.port = port;
    p.paper = paper;
    p.autoPrint = autoPrint;
    return p;
}

struct Opened {
    ui::ModalDialog *dialog = nullptr;
    ReceiptPreview *preview = nullptr;
};

// Returns null pointers while no preview is visible, so it can serve as a polling condition.
// Hidden dialogs are skipped, because a closed one may still be a child of the window.
Opened findOpen(QWidget &window)
{
    Opened o;
    for (auto *d : window.findChildren<ui::ModalDialog *>(u"receiptPreviewDialog"_s))
        if (d->isVisible())
            o.dialog = d;
    if (o.dialog)
        o.preview = o.dialog->findChild<ReceiptPreview *>();
    return o;
}

} // namespace

TEST(ReceiptPreview, PrintsOnDemandAtThePaperWidthAndClosing)
{
    testing_support::AppHarness app;
    AppServices &s = app.services();
    orders_case::Provided provided(s);
    testing_support::PrinterListener printer;
    // Automatic printing off: the preview's button prints all the same.
    runTask(s.printer().save(network(printer.port(), 58, false)));

    QWidget window;
    window.resize(1366, 820);
    window.show();
    bool closed = false;
    // The lambda needs a name: the coroutine reads its captures from this object after suspending,
    // so the object must outlive the task.
    auto open = [&]() -> QCoro::Task<> {
        co_await showReceiptPreview(&window, sampleDoc());
        closed = true;
    };
    auto task = open();
    ASSERT_TRUE(waitUntil([&] { return findOpen(window).preview != nullptr; }));
    Opened o = findOpen(window);
    EXPECT_EQ(o.preview->printButton()->label(), u"طباعة"_s);
    EXPECT_EQ(o.preview->shareButton()->text(), u"مشاركة PDF"_s);
    // The picture is not there at once, and the dereference below needs it, hence an assertion
    // with a longer wait.
    ASSERT_TRUE(waitUntil([&] { return o.preview->png().has_value(); }, 20000));
    QImage picture;
    ASSERT_TRUE(picture.loadFromData(*o.preview->png(), "PNG"));
    // Follows from the paper width of 58 saved above.
    EXPECT_EQ(picture.width(), 384);

    testing_support::saveScreenshots(&window, u"receipt_preview"_s);

    QTest::mouseClick(o.preview->printButton(), Qt::LeftButton);
    // Checked with no wait in between, so the click itself must set the printing state.
    EXPECT_TRUE(o.preview->printing());
    // Fails only for a button that is disabled without being busy; enabled or busy both pass.
    EXPECT_FALSE(o.preview->printButton()->isEnabled() && !o.preview->printButton()->busy());
    ASSERT_TRUE(printer.waitForJobs(1));
    ASSERT_TRUE(waitUntil([&] { return !o.preview->printing(); }));
    EXPECT_EQ(ui::shownSnack(&window), u"تم الإرسال للطابعة"_s);
    EXPECT_FALSE(closed);

    QTest::mouseClick(o.preview->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return closed; }));
}

TEST(ReceiptPreview, OffPrinterSaysSoAndAFailureKeepsTheDialogOpen)
{
    testing_support::AppHarness app;
    AppServices &s = app.services();
    orders_case::Provided provided(s);
    PrinterSettings off;
    off.mode = PrintMode::off;
    runTask(s.printer().save(off));

    QWidget window;
    window.resize(1366, 820);
    window.show();
    bool closed = false;
    auto open = [&]() -> QCoro::Task<> {
        co_await showReceiptPreview(&window, sampleDoc());
        closed = true;
    };
    auto task = open();
    ASSERT_TRUE(waitUntil([&] { return findOpen(window).preview != nullptr; }));
    Opened o = findOpen(window);
    o.preview->printButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !o.preview->printing(); }));
    EXPECT_EQ(ui::shownSnack(&window), u"الطابعة غير مفعّلة — فعّلها من الإعدادات"_s);

    // Saved while the dialog stays open: the next click must use the new settings, not those from
    // when it opened.
    runTask(s.printer().save(network(testing_support::closedPort(), 80, true)));
    o.preview->printButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !o.preview->printing(); }, 20000));
    const QString error = ui::shownSnack(&window);
    EXPECT_FALSE(error.isEmpty());
    // The wording of the failure is left open; it only has to be something other than the success
    // message.
    EXPECT_NE(error, u"تم الإرسال للطابعة"_s);
    EXPECT_TRUE(o.dialog->isVisible());
    EXPECT_FALSE(closed);

    QTest::keyClick(o.dialog, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return closed; }));
}

// "مشاركة PDF" tells where the file went: opened by the program the system has for PDF files, or kept
// because there is none. Both name the file's folder.
TEST(ReceiptPreview, SharingSaysWhereThePdfIs)
{
    testing_support::AppHarness app;
    AppServices &s = app.services();
    orders_case::Provided provided(s);
    QWidget window;
    window.resize(1366, 820);
    window.show();
    auto task = showReceiptPreview(&window, sampleDoc());
    ASSERT_TRUE(waitUntil([&] { return findOpen(window).preview != nullptr; }));
    Opened o = findOpen(window);
    const QString file = u"INV-T01-000042.pdf"_s;
    struct Row {
        const char *name;
        bool handler;
        QString says;
    };
    for (const Row &row : {Row{"a program opens it", true, u"تم فتح ملف PDF"_s},
                           Row{"no program for PDF files", false, u"لا يوجد برنامج يفتح ملفات PDF"_s}}) {
        SCOPED_TRACE(row.name);
        // Lives for one pass of the loop, so the catcher from the first row is gone before the
        // second runs.
        std::optional<testing_support::UrlCatcher> files;
        if (row.handler)
            files.emplace(u"file"_s);
        // Both rows' messages contain the same file name, so without blanking the snack the second
        // wait would end on the first row's message.
        showSnack(&window, QString());
        QTest::mouseClick(o.preview->shareButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return ui::shownSnack(&window).contains(file); }, 20000));
        const QString shown = ui::shownSnack(&window);
        EXPECT_TRUE(shown.startsWith(row.says)) << shown.toStdString();
        if (files) {
            // Must stop the test on a mismatch, since first() on an empty list is invalid.
            ASSERT_EQ(files->opened.size(), 1);
            EXPECT_TRUE(QFile::exists(files->opened.first().toLocalFile()));
            // The message shows the path with the platform's separators, while toLocalFile() gives
            // forward slashes.
            EXPECT_TRUE(shown.contains(QDir::toNativeSeparators(files->opened.first().toLocalFile())));
        }
    }
    testing_support::saveScreenshots(&window, u"receipt_preview_shared"_s);
    QTest::keyClick(o.dialog, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return task.isReady(); }));
}
