/*
 * Keeps the settings of the receipt and kitchen printers and takes receipts, tickets and plain
 * images to paper. Documents are first drawn into an image, and each print then ends in _print,
 * which picks the network, raw or page path from the settings it is handed. Those settings are
 * copied before the waits, so a save in between does not change a job halfway. Printing failures
 * come back as an ActionResult, while receiptPng and share let their exceptions out to the caller.
 * Stored settings apply only after load has run.
 */
#include "printing/printer_service.h"

#include "core/clock.h"
#include "core/store.h"
#include "printing/escpos.h"
#include "printing/kitchen_ticket.h"
#include "printing/network_print.h"
#include "printing/raster_page.h"
#include "printing/raw_print.h"
#include "printing/receipt_logo.h"
#include "printing/receipt_pdf.h"
#include "printing/receipt_render.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>
#include <QUrl>
#include <QtConcurrent/QtConcurrent>
#include <QCoroFuture>
#include <exception>

using namespace Qt::StringLiterals;

namespace {

// The system printers' listing last started on a worker (set and read on the UI thread).
QFuture<QStringList> &printerListing()
{
    // A default-constructed future counts as finished, so the first request starts a listing and a
    // print before it waits for nothing.
    static QFuture<QStringList> listing;
    return listing;
}

// Texts and keys live outside the coroutine bodies (GCC 12 mishandles literals inside them).
QString receiptKey() { return u"printer"_s; }
QString kitchenKey() { return u"printer_kitchen"_s; }
QString offText() { return u"الطابعة غير مفعّلة — فعّلها من الإعدادات"_s; }
QString unreachableText(const QString &host)
{
    return u"تعذر الوصول للطابعة "_s + host + u" — تأكد إنها شغالة وعلى نفس الشبكة"_s;
}
QString timeoutText() { return u"الطابعة ما استجابت — تأكد من عنوانها"_s; }
QString failedText(const QString &why) { return u"تعذرت الطباعة: "_s + why; }
QString chosenPrinterText() { return u"تعذرت الطباعة على الطابعة المختارة"_s; }
QString cancelledText() { return u"تم إلغاء الطباعة"_s; }
QString kitchenJob() { return u"kitchen"_s; }
QString kitchenTestJob() { return u"تجربة المطبخ"_s; }

// An exception_ptr cannot be read directly, so it is thrown again here to reach its message, taken
// as UTF-8.
QString whatOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return u"unknown failure"_s;
    }
}

bool isOff(const PrinterSettings &s)
{
    return s.mode == PrintMode::off;
}

// The kitchen printer stays off until settings for it have been stored.
PrinterSettings kitchenDefault()
{
    PrinterSettings s;
    s.mode = PrintMode::off;
    return s;
}

// A proforma, so that a test print leaves the cash drawer shut: both receipt steps drop the drawer
// for that kind. The amounts agree with each other: 1 plus 0.15 VAT is 1.15.
ReceiptDoc testDocument(const QDateTime &now)
{
    ReceiptDoc doc;
    doc.kind = ReceiptKind::proforma;
    doc.number = u"TEST"_s;
    doc.issuedAt = now;
    ReceiptItem item;
    item.name = u"تجربة طباعة — تارفو"_s;
    item.quantity = 1;
    item.price = 1.15;
    item.total = 1.15;
    item.vatCategory = VatCategory::standard;
    doc.items = {item};
    doc.subtotal = 1;
    doc.vat = 0.15;
    doc.total = 1.15;
    return doc;
}

QByteArray pngOf(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        throw std::runtime_error("PNG encoding failed");
    return png;
}

// Paints the receipt on a printer page; false when the printer would not start.
bool printOnPrinter(QPrinter &printer, const QImage &image)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    paintReceiptPage(painter, image, printer.paperRect(QPrinter::DevicePixel));
    return painter.end();
}

// The page takes its shape from the image: 576 by 1152 pixels passes a ratio of 2. The width must
// not be zero, which _printPdf checks first. Full page puts the origin at the paper's edge,
// matching the paperRect that printOnPrinter paints into.
void preparePrinter(QPrinter &printer, const QString &jobName, const PrinterSettings &settings, const QImage &image)
{
    printer.setDocName(jobName);
    printer.setFullPage(true);
    printer.setPageLayout(receiptPageLayout(settings.paper, double(image.height()) / image.width()));
}

} // namespace

PrinterService::PrinterService(LocalStore &store, QObject *parent)
    : QObject(parent), _store(store), _kitchen(kitchenDefault())
{
}

// Without a stored entry the receipt settings stay as they are, while the kitchen's go back to
// off. Listeners hear of both in one signal.
void PrinterService::load()
{
    if (const auto receipt = _store.readMap(receiptKey()))
        _receipt = PrinterSettings::from(*receipt);
    if (const auto kitchen = _store.readMap(kitchenKey()))
        _kitchen = PrinterSettings::from(*kitchen);
    else
        _kitchen = kitchenDefault();
    emit changed();
}

// The new settings hold in memory before the write, so a print started meanwhile already uses
// them. The signal comes only after the write; if that throws, it is not sent.
QCoro::Task<> PrinterService::save(PrinterSettings settings)
{
    _receipt = settings;
    const QJsonObject json = settings.toJson();
    const QString key = receiptKey();
    co_await _store.write(key, json);
    emit changed();
}

// Same order as save: memory first, then the store, then the signal.
QCoro::Task<> PrinterService::saveKitchen(PrinterSettings settings)
{
    _kitchen = settings;
    const QJsonObject json = settings.toJson();
    const QString key = kitchenKey();
    co_await _store.write(key, json);
    emit changed();
}

// Without settings of its own the job goes to the receipt printer.
QCoro::Task<ActionResult> PrinterService::printImage(QImage image, QString jobName, bool drawer,
                                                               std::optional<PrinterSettings> settings)
{
    co_return co_await _print(std::move(image), std::nullopt, std::move(jobName), drawer, settings.value_or(_receipt));
}

// Ready bytes in escpos serve the network path only, and must have been encoded for the same
// drawer value; the other paths work from the image. Exceptions from any path are turned into
// refusals here.
QCoro::Task<ActionResult> PrinterService::_print(QImage image, std::optional<QByteArray> escpos, QString jobName,
                                                 bool drawer, PrinterSettings use)
{
    std::exception_ptr failure;
    try {
        if (isOff(use)) {
            image = QImage();
            co_return ActionResult::refused(offText(), Refusal::printingOff);
        }
        if (use.mode == PrintMode::network) {
            // Encoded on a worker; the bytes go out through this thread's socket.
            QByteArray bytes;
            // Bytes made during layout save a second encoding; without them the image is moved to
            // the worker.
            if (escpos) {
                bytes = std::move(*escpos);
            } else {
                QFuture<QByteArray> encoded =
                    QtConcurrent::run([image = std::move(image), drawer] { return escposFromImage(image, drawer); });
                bytes = co_await encoded;
            }
            // Frees the pixels before the sends, which may wait a long time.
            image = QImage();
            // Each copy is a connection of its own. If the second of three fails, the first is
            // already printed, yet the job as a whole is reported as refused.
            for (int copy = 0; copy < use.copies; ++copy)
                co_await sendToNetworkPrinter(bytes, use.host, use.port);
            co_return ActionResult();
        }
        // The raw path needs both a named printer and the raw option; a named printer alone takes
        // the page path below. The first copy refused ends the run with that refusal.
        if (use.system_printer && use.raw_windows) {
            const QByteArray bytes = escposFromImage(image, drawer);
            image = QImage();
            for (int copy = 0; copy < use.copies; ++copy) {
                if (const ActionResult sent = windowsRawPrint(*use.system_printer, bytes, jobName); !sent)
                    co_return sent;
            }
            co_return ActionResult();
        }
        // The cash drawer is not opened on the PDF path.
        co_return co_await _printPdf(std::move(image), jobName, use);
    } catch (const PrinterUnreachable &) {
        // This failure and the time-out carry a Refusal code of their own, so callers can tell
        // them apart; anything else gets only the text of what went wrong.
        co_return ActionResult::refused(unreachableText(use.host), Refusal::printerUnreachable);
    } catch (const PrinterTimeout &) {
        co_return ActionResult::refused(timeoutText(), Refusal::printerTimeout);
    } catch (...) {
        failure = std::current_exception();
    }
    co_return ActionResult::refused(failedText(whatOf(failure)));
}

// Prints the image as a page, through the chooser when no printer is named, else straight to the
// named one. An empty image throws, which _print turns into a refusal.
QCoro::Task<ActionResult> PrinterService::_printPdf(QImage image, QString jobName, PrinterSettings settings)
{
    if (image.isNull() || image.width() == 0 || image.height() == 0)
        throw std::runtime_error("empty image");
    // The toolkit's print support is made by its first use, here or by a listing: one still running on a
    // worker ends first.
    if (!printerListing().isFinished()) {
        // A copy is awaited, because systemPrinters may put a new listing in the shared place
        // during the wait.
        const QFuture<QStringList> listing = printerListing();
        co_await listing;
    }

    if (!settings.system_printer) {
        // One dialog whatever the copies: it offers its own.
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        preparePrinter(*printer, jobName, settings, image);
        // A cancelled dialog printed nothing, and must not be reported as sent.
        if (!_chooser || !co_await _chooser(*printer))
            co_return ActionResult::refused(cancelledText(), Refusal::printCancelled);
        // The dialog sets its own paper (Letter or A4); the printer gets the receipt's page as built.
        preparePrinter(*printer, jobName, settings, image);
        const bool printed = printOnPrinter(*printer, image);
        image = QImage();
        if (!printed)
            co_return ActionResult::refused(chosenPrinterText());
        co_return ActionResult();
    }

    // A name that matches no installed printer gives a null info and is refused before any copy is
    // made.
    const QPrinterInfo info = QPrinterInfo::printerInfo(*settings.system_printer);
    if (info.isNull())
        co_return ActionResult::refused(chosenPrinterText());
    for (int copy = 0; copy < settings.copies; ++copy) {
        // Each copy is a separate print job on a fresh QPrinter; a failure stops the remaining
        // ones.
        QPrinter printer(info, QPrinter::HighResolution);
        preparePrinter(printer, jobName, settings, image);
        if (!printOnPrinter(printer, image))
            co_return ActionResult::refused(chosenPrinterText());
    }
    image = QImage();
    co_return ActionResult();
}

// With printing off this reports success without drawing anything, unlike printImage, which
// refuses. The layout gets a copy of the document, since the second step still needs its kind and
// number.
QCoro::Task<ActionResult> PrinterService::printReceipt(ReceiptDoc doc, Seller seller)
{
    if (isOff(_receipt))
        co_return ActionResult();
    QCoro::Task<LaidOut> laidOut = layOutReceipt(doc, std::move(seller));
    co_return co_await printReceipt(std::move(doc), std::move(laidOut));
}

// Draws the receipt ahead of printing, and for a network printer encodes it as well. The drawer
// value used is stored with the result, so that printReceipt can tell whether the bytes still fit.
// The worker owns copies of all it reads and does not touch the service.
QCoro::Task<PrinterService::LaidOut> PrinterService::layOutReceipt(ReceiptDoc doc, Seller seller)
{
    const PrinterSettings use = _receipt;
    const bool drawer = use.drawer && doc.kind != ReceiptKind::proforma;
    std::optional<QString> address = seller.logoUrl;
    const std::optional<QImage> logo = co_await ReceiptLogo::get(std::move(address));
    RasterPage::registerFonts();
    // Drawn and encoded in one run on a worker: no turn of this thread's loop between the two.
    QFuture<LaidOut> work = QtConcurrent::run(
        [doc = std::move(doc), seller = std::move(seller), logo, dots = use.dots(), drawer,
         network = use.mode == PrintMode::network] {
            LaidOut out;
            out.drawer = drawer;
            out.image = drawReceipt(doc, seller, dots, logo);
            if (network)
                out.escpos = escposFromImage(out.image, drawer);
            return out;
        });
    co_return co_await work;
}

// Takes a layout that may have been started earlier and reads the settings afresh. Failures from
// the layout surface at the await and become a refusal.
QCoro::Task<ActionResult> PrinterService::printReceipt(ReceiptDoc doc, QCoro::Task<LaidOut> laidOut)
{
    if (isOff(_receipt))
        co_return ActionResult();
    std::exception_ptr failure;
    try {
        const PrinterSettings use = _receipt;
        LaidOut ready = co_await laidOut;
        const bool drawer = use.drawer && doc.kind != ReceiptKind::proforma;
        // Bytes made for another drawer setting are made again.
        std::optional<QByteArray> escpos;
        // If the drawer was on during layout and has been switched off since, the bytes would
        // still open it; they are left out and _print encodes the image again.
        if (ready.drawer == drawer)
            escpos = std::move(ready.escpos);
        co_return co_await _print(std::move(ready.image), std::move(escpos), doc.number, drawer, use);
    } catch (...) {
        failure = std::current_exception();
    }
    co_return ActionResult::refused(failedText(whatOf(failure)));
}

// An order for a kitchen printer that is off counts as done, so a shop without one sees no error.
// The drawer is never asked for here.
QCoro::Task<ActionResult> PrinterService::printKitchen(Sale sale)
{
    if (isOff(_kitchen))
        co_return ActionResult();
    std::exception_ptr failure;
    try {
        const PrinterSettings use = _kitchen;
        // Painted on a worker from a copy of the sale's map, which this thread may go on changing.
        RasterPage::registerFonts();
        QFuture<QImage> painted = QtConcurrent::run([copy = Sale::fromJson(sale.toJson()), dots = use.dots()] {
            return renderKitchenTicket(copy, dots);
        });
        QImage image = co_await painted;
        const QString job = kitchenJob();
        // The printer's own text as it is: the checkout names the kitchen before it.
        co_return co_await printImage(std::move(image), job, false, use);
    } catch (...) {
        failure = std::current_exception();
    }
    co_return ActionResult::refused(failedText(whatOf(failure)));
}

// Takes the same route as a real receipt, so layout, encoding and sending are all tried.
QCoro::Task<ActionResult> PrinterService::testPrint(Seller seller)
{
    ReceiptDoc doc = testDocument(Clock::now());
    co_return co_await printReceipt(std::move(doc), std::move(seller));
}

// Calls printImage directly instead of printKitchen, so a kitchen printer that is off is reported
// as refused rather than passed over.
QCoro::Task<ActionResult> PrinterService::testKitchen()
{
    const PrinterSettings use = _kitchen;
    QImage image = renderKitchenTicket(Sale::demo(Clock::now()), use.dots());
    const QString job = kitchenTestJob();
    co_return co_await printImage(std::move(image), job, false, use);
}

// Drawn at the receipt printer's own width in dots, even when printing is off.
QCoro::Task<QByteArray> PrinterService::receiptPng(ReceiptDoc doc, Seller seller)
{
    QImage image = co_await renderReceipt(doc, seller, _receipt.dots());
    const QByteArray png = pngOf(image);
    image = QImage();
    co_return png;
}

// The image is 576 dots wide whatever the printer's width; only the paper setting shapes the PDF.
// It is read before the wait, so a later save does not alter this file.
QCoro::Task<PrinterService::SharedPdf> PrinterService::share(ReceiptDoc doc, Seller seller)
{
    const int paper = _receipt.paper;
    QImage image = co_await renderReceipt(doc, seller, 576);
    const QByteArray pdf = receiptPdf(image, paper);
    image = QImage();

    const QString folder = QStandardPaths::writableLocation(QStandardPaths::TempLocation) + u"/tarvo-share"_s;
    if (!QDir().mkpath(folder))
        throw std::runtime_error("تعذر إنشاء مجلد ملف PDF");
    // Sharing the same number again overwrites the earlier file.
    const QString path = folder + QLatin1Char('/') + safeFileBase(doc.number) + u".pdf"_s;
    QFile file(path);
    // QFile buffers its writes, so a full disk may show only at the flush; a short write counts as
    // a failure too.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(pdf) != pdf.size() || !file.flush())
        throw std::runtime_error("تعذر كتابة ملف PDF — تأكد من وجود مساحة كافية على القرص");
    file.close();
    // Opened only after the close, so the viewer finds a complete file. A viewer that does not
    // start is no error: the path is returned with opened set to false.
    const bool opened = QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    co_return SharedPdf{path, opened};
}

// The leading :: picks the function at the top of the file; without it this method would call
// itself.
QString PrinterService::offText()
{
    return ::offText();
}

QCoro::Task<QStringList> PrinterService::systemPrinters()
{
    // Listing asks the print server, which may take its time: a worker asks, the UI goes on. The printer
    // cards asking while a listing runs wait for that one: the toolkit makes its print support with the
    // first listing, and two first listings on two workers at once each made one and lost the other.
    QFuture<QStringList> &listing = printerListing();
    if (listing.isFinished())
        listing = QtConcurrent::run([]() -> QStringList {
            // A failed listing gives an empty list instead of an exception for each caller waiting
            // on it.
            try {
                return QPrinterInfo::availablePrinterNames();
            } catch (...) {
                return {};
            }
        });
    // Copied out of the shared place, which a later call may overwrite while this one waits.
    const QFuture<QStringList> names = listing;
    const QStringList list = co_await names;
    co_return list;
}

// Makes a document number usable as a file name. Letters and digits of any script, hyphens and
// underscores stay; the rest become underscores, so no path separator or dot survives: "INV/20 7"
// gives "INV_20_7".
QString PrinterService::safeFileBase(const QString &number)
{
    QString out;
    for (const QChar c : number) {
        if (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_'))
            out += c;
        else
            out += QLatin1Char('_');
    }
    // Strips leading underscores: "../a" becomes "___a" and then "a". A number made only of such
    // characters ends up empty and falls back to "receipt".
    while (out.startsWith(QLatin1Char('_')))
        out.remove(0, 1);
    out.truncate(80);
    return out.isEmpty() ? u"receipt"_s : out;
}
