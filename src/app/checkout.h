#pragma once
// The road of one sale once the till has checked its cart and taken the money: the invoice number, the
// sale priced and queued with the stock it takes, the upload while the server is reachable, then the
// receipt and the kitchen ticket as the printer settings say. The till keeps its own checks and dialogs
// and runs the two halves with its own steps between them (it empties the cart once the sale exists and
// frees its pay button before printing); tests and benchmarks run the whole road with run().
#include "core/action_result.h"
#include "data/sale.h"
#include "data/seller.h"
#include "printing/printer_service.h"
#include "printing/receipt_doc.h"
#include "services/sales_service.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QCoroTask>
#include <chrono>
#include <functional>
#include <optional>
#include <utility>

class AppServices;

class Checkout {
public:
    // How long the till waits for the authority's answer before the receipt prints.
    static constexpr std::chrono::milliseconds companyIssueWait{25000};
    static constexpr std::chrono::milliseconds simplifiedIssueWait{6000};

    explicit Checkout(AppServices &services);

    // One (product id, quantity) per line in cart order, free lines included: what the sale takes from stock.
    static QList<std::pair<QString, int>> stockOf(const QList<CartLine> &lines);

    // Takes the next invoice number, records and queues the sale with the stock it takes from tracked
    // products, runs `recorded` with the new sale once it is on disk, then uploads it when the server is reachable
    // (an upload that does not get through leaves the sale queued or failed in the ledger). Throws what
    // numbering or the ledger threw; a number once taken is not handed out again. Nothing prints for a
    // sale before it is on disk; offline its receipt is laid out while it is stored, for printReceipt to
    // print once it is made. A sale without lines is refused before a number is taken.
    QCoro::Task<Sale> record(CheckoutInput input, std::function<void(const Sale &)> recorded = {});

    // A company invoice that the authority has not cleared yet is not to be handed over.
    bool awaitingClearance(const Sale &sale) const;
    // The receipt, when the receipt printer prints after each sale and the sale is not awaiting clearance;
    // done when nothing was to print. The receipt record() laid out is printed when the sale still reads
    // as it did then.
    QCoro::Task<ActionResult> printReceipt(Sale sale);
    // The kitchen ticket, when a kitchen printer is set up to print after each sale (also for a company
    // invoice awaiting clearance); a refusal's text is headed "المطبخ: ".
    QCoro::Task<ActionResult> printKitchen(Sale sale);

    struct Result {
        std::optional<Sale> sale; // none when numbering or the ledger failed
        QStringList messages;     // the error texts to show, in order
    };
    // The whole road: record (with `recorded`), then the receipt and the kitchen ticket.
    QCoro::Task<Result> run(CheckoutInput input, std::function<void(const Sale &)> recorded = {});

private:
    // A receipt laid out ahead of its print: what it was laid out from, and what is being made of it.
    struct EarlyReceipt {
        ReceiptDoc doc;
        Seller seller;
        QCoro::Task<PrinterService::LaidOut> ready;
    };

    // Whether the sale's receipt prints after it.
    bool _printsReceipt(const Sale &sale) const;
    // The receipt's print, when it should print after the sale (none when it is not to print).
    std::optional<QCoro::Task<ActionResult>> _startReceipt(const Sale &sale);

    AppServices &_services;
    std::optional<EarlyReceipt> _early;
};
