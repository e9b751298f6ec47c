/*
 * Runs PrinterService from stored settings to what comes out: bytes at a network listener, jobs
 * through a private CUPS scheduler, a file from the print dialog, or a shared PDF. The fixture
 * gives each test its own store and service, and settings reach a print either through save or as
 * an argument to printImage. Jobs are compared with escposFromImage or decoded, while PDFs are
 * measured with the pdfinfo tool. Tasks are run to their end before the next step, except where a
 * test has to move a frozen clock while the print is under way.
 */
#include "core/store.h"
#include "printing/escpos.h"
#include "printing/printer_service.h"
#include "ui/print_dialog.h"
#include "printing/receipt_pdf.h"
#include "samples.h"
#include "support/cups_server.h"
#include "support/escpos_decoder.h"
#include "support/frozen_clock.h"
#include "support/printer_listener.h"
#include "support/run_task.h"
#include "support/url_catcher.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace testing_support;
using samples::json;

namespace {

// The shared setup for the service tests. It starts from an empty store, so a test sees the
// default settings until it saves others.
class PrinterServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        store = LocalStore::openAt(dir.path() + u"/data"_s);
        service = std::make_unique<PrinterService>(*store);
        // Connects the real print dialog, which PrintDialogOpensOnceAndACancelIsNotSent answers
        // with a timer.
        service->setChooser([](QPrinter &printer) { return ui::choosePrinter(printer); });
    }
    // Settings for a printer on this machine; fields not set here, such as paper and drawer, keep
    // their defaults.
    PrinterSettings network(quint16 port, int copies = 1)
    {
        PrinterSettings s;
        s.mode = PrintMode::network;
        s.host = u"127.0.0.1"_s;
        s.port = port;
        s.copies = copies;
        return s;
    }
    QImage page(int w = 576, int h = 300)
    {
        QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::white);
        QPainter(&img).fillRect(10, 10, 100, 100, Qt::black);
        return img;
    }

    // The order matters: members are destroyed from the last to the first, so the service goes
    // before the store it refers to, and the store before the folder its files are in.
    QTemporaryDir dir;
    std::unique_ptr<LocalStore> store;
    std::unique_ptr<PrinterService> service;
};

// The text pdfinfo gives for one field of a PDF file.
QString pdfField(const QString &path, const QString &field)
{
    QProcess p;
    p.start(u"pdfinfo"_s, {path});
    p.waitForFinished(30000);
    for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        // Matching the colon as well keeps a field name from matching a longer one: "Page" would
        // not pick up the line "Pages:".
        if (line.startsWith(field + QLatin1Char(':')))
            return line.mid(field.size() + 1).trimmed();
    }
    // Also reached when pdfinfo is not installed or fails, so the comparisons in the tests then
    // fail instead of passing unnoticed.
    return {};
}

} // namespace

TEST(PrinterSettings, LenientReading)
{
    // Values out of range or of the wrong type are replaced, not refused: paper 57 becomes 80, 9
    // copies are cut to 3, and the string "no" leaves automatic printing on.
    const PrinterSettings odd = PrinterSettings::from(json(R"({"paper": 57, "copies": 9, "auto": "no"})"));
    EXPECT_EQ(odd.paper, 80);
    EXPECT_EQ(odd.copies, 3);
    EXPECT_TRUE(odd.autoPrint);
    EXPECT_FALSE(odd.drawer);
    EXPECT_TRUE(odd.raw_windows);
    EXPECT_EQ(odd.mode, PrintMode::system);
    EXPECT_EQ(odd.host, QString());
    EXPECT_EQ(odd.port, 9100);
    EXPECT_FALSE(odd.system_printer);

    // A null port gives the default 9100, but text that is no number gives 0. Numbers in strings
    // are accepted, copies are raised to at least 1 and 2.7 is cut to 2. The switches react only
    // to real booleans: "true" does not turn the drawer on, and 0 does not turn raw printing off.
    struct Case {
        const char *json;
        int port, paper, copies;
        bool autoPrint, drawer, raw;
    } cases[] = {
        {R"({"port": null})", 9100, 80, 1, true, false, true},
        {R"({"port": "abc"})", 0, 80, 1, true, false, true},
        {R"({"port": "9101", "paper": "58", "copies": 0})", 9101, 58, 1, true, false, true},
        {R"({"auto": false, "drawer": true, "raw_windows": false, "copies": 2.7})", 9100, 80, 2, false, true, false},
        {R"({"drawer": "true", "raw_windows": 0})", 9100, 80, 1, true, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        const PrinterSettings s = PrinterSettings::from(json(c.json));
        EXPECT_EQ(s.port, c.port);
        EXPECT_EQ(s.paper, c.paper);
        EXPECT_EQ(s.copies, c.copies);
        EXPECT_EQ(s.autoPrint, c.autoPrint);
        EXPECT_EQ(s.drawer, c.drawer);
        EXPECT_EQ(s.raw_windows, c.raw);
    }

    PrinterSettings s;
    s.system_printer = u"TM-T20"_s;
    s.paper = 58;
    const QJsonObject stored = s.toJson();
    EXPECT_EQ(stored.keys(), QStringList({"auto", "copies", "drawer", "host", "mode", "paper", "port", "raw_windows",
                                          "system_printer"}));
    // The key has to be present with a null value; a missing key would read as undefined, for
    // which isNull() is false.
    EXPECT_TRUE(PrinterSettings().toJson().value(u"system_printer"_s).isNull());
    const PrinterSettings back = PrinterSettings::from(stored);
    EXPECT_EQ(back.system_printer, u"TM-T20"_s);
    // Paper of 58 mm means 384 dots, a width that came through the stored JSON and not from the
    // default of 80.
    EXPECT_EQ(back.dots(), 384);
}

TEST_F(PrinterServiceTest, DefaultsLoadAndSave)
{
    EXPECT_EQ(service->receiptPrinter().mode, PrintMode::system);
    EXPECT_EQ(service->kitchenPrinter().mode, PrintMode::off);
    // One signal is expected from each of the two saves.
    int changes = 0;
    QObject::connect(service.get(), &PrinterService::changed, [&] { ++changes; });
    PrinterSettings receipt = network(9200, 2);
    runTask(service->save(receipt));
    PrinterSettings kitchen = network(9300);
    kitchen.paper = 58;
    runTask(service->saveKitchen(kitchen));
    EXPECT_EQ(changes, 2);

    // A second service over the same store knows nothing of the first one's memory, so what it
    // reports after load() was really written.
    PrinterService again(*store);
    again.load();
    EXPECT_EQ(again.receiptPrinter().port, 9200);
    EXPECT_EQ(again.receiptPrinter().copies, 2);
    EXPECT_EQ(again.kitchenPrinter().mode, PrintMode::network);
    EXPECT_EQ(again.kitchenPrinter().paper, 58);

    // No kitchen document (as after a sign-out): the kitchen printer is off again.
    store->wipe({u"printer"_s});
    PrinterService third(*store);
    third.load();
    EXPECT_EQ(third.receiptPrinter().port, 9200);
    EXPECT_EQ(third.kitchenPrinter().mode, PrintMode::off);
}

TEST_F(PrinterServiceTest, NetworkCopiesAreSeparateIdenticalJobs)
{
    PrinterListener printer;
    const QImage img = page();
    // Three copies mean three connections with a complete job in each, and therefore the drawer
    // pulse in each as well.
    EXPECT_EQ(runTask(service->printImage(img, u"x"_s, true, network(printer.port(), 3))), ActionResult());
    ASSERT_TRUE(printer.waitForJobs(3));
    EXPECT_EQ(printer.connections(), 3);
    const QByteArray expected = escposFromImage(img, true);
    for (const QByteArray &job : printer.jobs())
        EXPECT_EQ(job, expected);
}

TEST_F(PrinterServiceTest, ReceiptsGoToTheReceiptPrinterAtItsWidth)
{
    PrinterListener printer;
    PrinterSettings settings = network(printer.port());
    settings.paper = 58;
    settings.drawer = true;
    // printReceipt and testPrint take no settings argument, so the printer has to be saved first.
    runTask(service->save(settings));

    const ReceiptDoc doc = ReceiptDoc::fromSale(samples::simplifiedSale());
    EXPECT_EQ(runTask(service->printReceipt(doc, samples::seller())), ActionResult());
    // The test page is a pro-forma: never the drawer.
    EXPECT_EQ(runTask(service->testPrint(samples::seller())), ActionResult());
    // Each print was run to its end before the next began, so the first job is the receipt and the
    // second the test page.
    ASSERT_TRUE(printer.waitForJobs(2));
    const EscposJob receipt = decodeEscpos(printer.jobs()[0]);
    const EscposJob test = decodeEscpos(printer.jobs()[1]);
    ASSERT_TRUE(receipt.valid && test.valid);
    EXPECT_TRUE(receipt.drawerPulse);
    EXPECT_FALSE(test.drawerPulse);
    EXPECT_EQ(receipt.image.width(), 384);
    EXPECT_GT(receipt.image.height(), test.image.height());

    // The PNG follows the saved paper width too: 384 pixels for 58 mm.
    const QByteArray png = runTask(service->receiptPng(doc, samples::seller()));
    EXPECT_EQ(QImage::fromData(png).width(), 384);
}

TEST_F(PrinterServiceTest, OffPrintsNothing)
{
    PrinterSettings off;
    off.mode = PrintMode::off;
    runTask(service->save(off));
    EXPECT_EQ(runTask(service->printReceipt(ReceiptDoc::fromSale(samples::simplifiedSale()), samples::seller())),
              ActionResult());
    EXPECT_EQ(runTask(service->testPrint(samples::seller())), ActionResult());
    // With printing off, a receipt or a kitchen ticket counts as done, so a sale is not held up,
    // while printing an image directly is refused with printingOff. testKitchen is refused as
    // well, but testPrint is not.
    EXPECT_EQ(runTask(service->printImage(page(), u"x"_s)).kind(), Refusal::printingOff);
    // The kitchen printer is off by default.
    EXPECT_EQ(runTask(service->printKitchen(samples::simplifiedSale())), ActionResult());
    EXPECT_EQ(runTask(service->testKitchen()), ActionResult::refused(PrinterService::offText(), Refusal::printingOff));
}

TEST_F(PrinterServiceTest, NetworkFailuresGiveTheirTexts)
{
    PrinterSettings closed = network(closedPort());
    // The spaces around the host stay in the message, which is why the expected text has two
    // spaces on either side of the address.
    closed.host = u" 127.0.0.1 "_s;
    const ActionResult unreachable = runTask(service->printImage(page(), u"x"_s, false, closed));
    EXPECT_EQ(unreachable.kind(), Refusal::printerUnreachable);
    EXPECT_EQ(unreachable.text(), u"تعذر الوصول للطابعة  127.0.0.1  — تأكد إنها شغالة وعلى نفس الشبكة"_s);

    runTask(service->saveKitchen(closed));
    // The printer's own text, once: the checkout heads it with the kitchen's name.
    EXPECT_EQ(runTask(service->printKitchen(samples::simplifiedSale())), unreachable);

    // A printer that takes the connection but never the data: the 10 s write limit, on a frozen clock moved
    // on a second at a time until the print gives up.
    SilentPrinter silent;
    // Set up before the print starts, so the write limit is counted on this clock from the
    // beginning.
    FrozenClock clock;
    // Started without waiting, because the clock has to move while the print runs. At 72 bytes a
    // row, 40000 rows make about 2.9 MB, which has to be more than the socket buffers take in, or
    // the write would finish without a reader.
    StartedTask<ActionResult> print(service->printImage(page(576, 40000), u"x"_s, false, network(silent.port())));
    int seconds = 0;
    // Each poll that finds the print unfinished moves the clock on one second, so the ten second
    // limit passes without ten seconds of real waiting.
    ASSERT_TRUE(waitUntil([&] {
        if (print.done())
            return true;
        clock.advance(std::chrono::seconds(1));
        ++seconds;
        return false;
    }, 60000));
    // Fewer than ten steps would mean the print gave up before its limit.
    EXPECT_GE(seconds, 10);
    EXPECT_EQ(print.result().kind(), Refusal::printerTimeout);
}

TEST_F(PrinterServiceTest, InstalledPrinterGetsRawBytesOrAPdf)
{
    CupsServer cups;
    if (!cups.start())
        GTEST_SKIP() << "no private CUPS scheduler here: " << cups.why().toStdString();
    PrinterListener printer;
    ASSERT_TRUE(cups.addRawQueue(u"till"_s, u"socket://127.0.0.1:%1"_s.arg(printer.port())))
        << cups.why().toStdString();

    // Mode and raw_windows keep their defaults, system and true, so the named queue receives the
    // ESC/POS bytes themselves.
    PrinterSettings raw;
    raw.system_printer = u"till"_s;
    raw.copies = 2;
    raw.drawer = true;
    const QImage img = page();
    EXPECT_EQ(runTask(service->printImage(img, u"INV-1"_s, true, raw)), ActionResult());
    ASSERT_TRUE(printer.waitForJobs(2, 30000)) << cups.errorLog().toStdString();
    EXPECT_EQ(printer.jobs()[0], escposFromImage(img, true));
    // Two copies arrive as two jobs with the same bytes, as they do on a network printer.
    EXPECT_EQ(printer.jobs()[1], printer.jobs()[0]);

    // Same queue, but now the page is sent as a PDF. With one copy exactly one more job is
    // expected, the third.
    PrinterSettings pdf = raw;
    pdf.raw_windows = false;
    pdf.copies = 1;
    ASSERT_TRUE(runTask(PrinterService::systemPrinters()).contains(u"till"_s));
    EXPECT_EQ(runTask(service->printImage(img, u"INV-1"_s, true, pdf)), ActionResult());
    ASSERT_TRUE(printer.waitForJobs(3, 30000)) << cups.errorLog().toStdString();
    // The queue is raw, so the PDF reaches the listener unconverted and still begins with its own
    // signature.
    EXPECT_TRUE(printer.jobs()[2].startsWith("%PDF")) << printer.jobs()[2].left(40).toStdString();

    // An unknown queue is refused on both paths, with different texts: raw printing names the
    // printer, PDF printing only speaks of the chosen one.
    PrinterSettings unknown = raw;
    unknown.system_printer = u"gone"_s;
    EXPECT_EQ(runTask(service->printImage(img, u"x"_s, false, unknown)).text(),
              u"تعذر فتح الطابعة \"gone\""_s);
    unknown.raw_windows = false;
    EXPECT_EQ(runTask(service->printImage(img, u"x"_s, false, unknown)).text(),
              u"تعذرت الطباعة على الطابعة المختارة"_s);
}

TEST_F(PrinterServiceTest, PrintDialogOpensOnceAndACancelIsNotSent)
{
    // No print server: the dialog offers printing to a file only.
    qputenv("CUPS_SERVER", (dir.path() + u"/no-cups.sock"_s).toUtf8());
    // No printer is named, so the dialog has to ask. Three copies are set to show that the dialog
    // still opens once, not once per copy.
    PrinterSettings system;
    system.copies = 3;
    system.drawer = true;

    // The next print dialog is answered once it shows, however long a busy machine takes to open it: a
    // wait of its own with a deadline shorter than the print's would give up and leave the dialog open. The
    // answer is given again until the dialog has closed, so one it did not take on a busy tick is not lost.
    int dialogs = 0;
    // Owns the polling timers and is the context of their connections. It is declared after the
    // counter and so destroyed before it, and no timer can touch the counter once it is gone.
    QObject answering;
    const auto answer = [&](bool accept, const QString &file) {
        auto *poll = new QTimer(&answering);
        QObject::connect(poll, &QTimer::timeout, &answering,
                         [&dialogs, poll, accept, file, seen = false, answered = QPointer<QPrintDialog>()]() mutable {
            // Finished once the dialog has been seen and is now hidden or deleted; the QPointer
            // turns null on deletion, so this never reads a dead dialog.
            if (seen && (!answered || !answered->isVisible())) {
                poll->stop();
                poll->deleteLater();
                return;
            }
            // After the first sighting the poll keeps to that dialog, so a second one opened by
            // mistake would not be answered by it.
            QPrintDialog *dialog = seen ? answered.data() : qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            // Repeated answers to the same dialog count once, which keeps the counter equal to the
            // number of dialogs opened.
            if (!seen) {
                seen = true;
                answered = dialog;
                ++dialogs;
            }
            if (!accept)
                return dialog->reject();
            // The file name has to be in place before accept(), since accepting is what takes it
            // as the output file.
            if (auto *name = dialog->findChild<QLineEdit *>(u"filename"_s))
                name->setText(file);
            dialog->accept();
        });
        poll->start(20);
    };

    // The poll must be running before the print starts: runTask does not return until the print is
    // over, and the print waits for the dialog.
    answer(false, {});
    EXPECT_EQ(runTask(service->printImage(page(), u"INV-1"_s, true, system)).kind(), Refusal::printCancelled);
    EXPECT_EQ(dialogs, 1);

    const QString out = dir.path() + u"/dialog.pdf"_s;
    answer(true, out);
    EXPECT_EQ(runTask(service->printImage(page(), u"INV-1"_s, true, system)), ActionResult());
    EXPECT_EQ(dialogs, 2);
    ASSERT_TRUE(QFile::exists(out));
    // One page even though three copies are set, so the copies are not written as repeated pages.
    EXPECT_EQ(pdfField(out, u"Pages"_s), u"1"_s);
    // The receipt's own page, not the dialog's Letter: 80 mm wide and as long as the image's proportions.
    const QString size = pdfField(out, u"Page size"_s);
    const double width = 80 * 72 / 25.4;
    // pdfinfo gives "width x height pts", so splitting at spaces puts the width in part 0 and the
    // height in part 2. Here they are about 226.8 and 226.8 × 300 / 576 = 118.1 points.
    EXPECT_NEAR(size.section(QLatin1Char(' '), 0, 0).toDouble(), width, 1.0) << size.toStdString();
    EXPECT_NEAR(size.section(QLatin1Char(' '), 2, 2).toDouble(), width * 300 / 576, 1.0) << size.toStdString();
}

TEST_F(PrinterServiceTest, SharedPdfIsOnePageOfThePaperWidth)
{
    // Takes the file URLs the service asks the desktop to open, so the test can compare them with
    // the returned path.
    UrlCatcher files(u"file"_s);
    for (const int paper : {80, 58}) {
        SCOPED_TRACE(paper);
        PrinterSettings s;
        s.paper = paper;
        runTask(service->save(s));
        ReceiptDoc doc = ReceiptDoc::fromSale(samples::simplifiedSale());
        // A number that would lead out of the folder if used as it stands: the leading "../" is
        // dropped, and the slash and colon become underscores.
        doc.number = u"../INV/1:2"_s;
        const PrinterService::SharedPdf shared = runTask(service->share(doc, samples::seller()));
        const QString &path = shared.path;
        EXPECT_TRUE(path.endsWith(u"/INV_1_2.pdf"_s)) << path.toStdString();
        EXPECT_TRUE(shared.opened);
        ASSERT_FALSE(files.opened.isEmpty());
        EXPECT_EQ(files.opened.last(), QUrl::fromLocalFile(path));
        EXPECT_EQ(pdfField(path, u"Pages"_s), u"1"_s);
        // "226.77 x 1234.5 pts": the width in points is paper × 72 / 25.4, to the point.
        const QString size = pdfField(path, u"Page size"_s);
        EXPECT_NEAR(size.section(QLatin1Char(' '), 0, 0).toDouble(), paper * 72 / 25.4, 1.0) << size.toStdString();
        // Draws the page with a separate program, which shows the PDF can be rendered, and leaves
        // a picture among the artifacts. At 72 dpi one pixel is one point.
        QProcess ppm;
        ppm.start(u"pdftoppm"_s, {u"-png"_s, u"-r"_s, u"72"_s, path,
                                               samples::artifact(u"shared_%1"_s.arg(paper))});
        ASSERT_TRUE(ppm.waitForFinished(30000));
        EXPECT_EQ(ppm.exitCode(), 0);
    }
}

TEST(PrinterServiceNames, SafeFileBase)
{
    // Separators and spaces become underscores, leading dots and slashes disappear, and Arabic
    // letters stay. When nothing usable is left, as with "" or "...", the name is "receipt".
    const std::pair<const char *, const char *> cases[] = {
        {"INV-D01-000123", "INV-D01-000123"}, {"../../etc/passwd", "etc_passwd"}, {"a/b\\c:d", "a_b_c_d"},
        {"", "receipt"}, {"...", "receipt"}, {"رقم 5", "رقم_5"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(PrinterService::safeFileBase(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}
