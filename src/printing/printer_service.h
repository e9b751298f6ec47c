#pragma once
// The only way the system prints: the receipt and kitchen printers' settings, and the routing of every
// bitmap to the printer they name. Every print operation answers done or a refusal with its Arabic text
// (off, unreachable, no answer and a cancelled dialog by their kind), and never throws.
#include "core/action_result.h"
#include "core/layer_export.h"
#include "data/sale.h"
#include "data/seller.h"
#include "printing/print_chooser.h"
#include "printing/printer_settings.h"
#include "printing/receipt_doc.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QStringList>
#include <QCoroTask>
#include <optional>

class LocalStore;

class TARVO_SERVICES_EXPORT PrinterService : public QObject {
    Q_OBJECT
public:
    explicit PrinterService(LocalStore &store, QObject *parent = nullptr);

    // Reads the stored "printer" and "printer_kitchen" documents (once, at start-up).
    void load();
    QCoro::Task<> save(PrinterSettings settings);
    QCoro::Task<> saveKitchen(PrinterSettings settings);
    const PrinterSettings &receiptPrinter() const { return _receipt; }
    const PrinterSettings &kitchenPrinter() const { return _kitchen; }
    // How the operator picks a system printer when the settings name none; without one such a print is
    // reported as cancelled.
    void setChooser(PrintChooser chooser) { _chooser = std::move(chooser); }

    // Routes the image to the printer of `settings` (the receipt printer's when none): off, ESC/POS over
    // TCP, a raw spooler job, or a one-page PDF to an installed printer or through the print dialog.
    // The image is released inside the call.
    QCoro::Task<ActionResult> printImage(QImage image, QString jobName, bool drawer = false,
                                         std::optional<PrinterSettings> settings = std::nullopt);
    QCoro::Task<ActionResult> printReceipt(ReceiptDoc doc, Seller seller);
    // A receipt made ready ahead of its print: the image at the receipt printer's width and, for a
    // network printer, the bytes that print it with the drawer as the settings said then.
    struct LaidOut {
        QImage image;
        std::optional<QByteArray> escpos;
        bool drawer = false;
    };
    // Made on workers.
    QCoro::Task<LaidOut> layOutReceipt(ReceiptDoc doc, Seller seller);
    // The same print with what layOutReceipt is making of that document.
    QCoro::Task<ActionResult> printReceipt(ReceiptDoc doc, QCoro::Task<LaidOut> laidOut);
    // A failure's text does not name the kitchen: the caller heads it ("المطبخ: ").
    QCoro::Task<ActionResult> printKitchen(Sale sale);
    QCoro::Task<ActionResult> testPrint(Seller seller);
    // Rendering failures reach the caller.
    QCoro::Task<ActionResult> testKitchen();

    // The receipt at the receipt printer's width as PNG (the preview). Failures reach the caller.
    QCoro::Task<QByteArray> receiptPng(ReceiptDoc doc, Seller seller);
    // A shared receipt: the PDF file written, and whether a program of the system took it to open.
    struct SharedPdf {
        QString path;
        bool opened = false;
    };
    // Writes the receipt as a one-page PDF named after its number and hands it to the system to open
    // or send on. Failures reach the caller.
    QCoro::Task<SharedPdf> share(ReceiptDoc doc, Seller seller);

    // The printers installed in the operating system, listed on a worker (one listing at a time, shared by
    // whoever asks while it runs); empty on any failure. On the UI thread.
    static QCoro::Task<QStringList> systemPrinters();
    // What printing on a printer set to "off" answers.
    static QString offText();
    // A document number reduced to a name that stays inside its folder.
    static QString safeFileBase(const QString &number);

signals:
    void changed();

private:
    QCoro::Task<ActionResult> _printPdf(QImage image, QString jobName, PrinterSettings settings);
    // printImage, with the ESC/POS bytes of the image when they were made already.
    QCoro::Task<ActionResult> _print(QImage image, std::optional<QByteArray> escpos, QString jobName, bool drawer,
                                     PrinterSettings use);

    LocalStore &_store;
    PrinterSettings _receipt;
    PrinterSettings _kitchen;
    PrintChooser _chooser;
};
