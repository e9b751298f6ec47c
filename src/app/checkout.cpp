#include "app/checkout.h"

#include "app/app_services.h"
#include "core/api.h"
#include "printing/printer_service.h"
#include "printing/receipt_doc.h"
#include "services/business_profile.h"
#include "services/product_catalog.h"
#include "services/connectivity_service.h"
#include "services/device_service.h"

#include <stdexcept>

using namespace Qt::StringLiterals;

Checkout::Checkout(AppServices &services) : _services(services) {}

QList<std::pair<QString, int>> Checkout::stockOf(const QList<CartLine> &lines)
{
    QList<std::pair<QString, int>> stock;
    stock.reserve(lines.size());
    for (const CartLine &l : lines)
        stock.append({l.productId, l.qty});
    return stock;
}

QCoro::Task<Sale> Checkout::record(CheckoutInput input, std::function<void(const Sale &)> recorded)
{
    // A sale of nothing would use up an invoice number for a sale the back office refuses.
    if (input.lines.isEmpty())
        throw std::runtime_error(u"السلة فاضية"_s.toStdString());
    AppServices &app = _services;
    DeviceService::Reservation taken = app.device().reserveSeq();
    const InvoiceNumber invoice = taken.number;
    std::optional<QCoro::Task<>> numberSaved(std::move(taken.saved));
    // What the sale takes from tracked products goes in the sale's own transaction, so a till stopped
    // at any moment neither loses nor doubles it.
    for (const auto &[productId, qty] : stockOf(input.lines))
        if (const ProductRef p = app.catalog().productRows().value(productId); p && p->trackInventory)
            input.stock.append({productId, qty});
    // The sale is made (its row committed) before anything about it leaves the till: a receipt for a
    // sale that failed to be stored would carry an invoice number and QR of nothing. Offline nothing
    // changes the sale between its storing and its print, so its receipt is laid out on a worker while
    // the counter and the row go to disk.
    std::function<void(const Sale &)> priced;
    if (!app.connectivity().online())
        priced = [this](const Sale &s) {
            if (!_printsReceipt(s))
                return;
            ReceiptDoc doc = ReceiptDoc::fromSale(s);
            Seller seller = _services.business().seller();
            QCoro::Task<PrinterService::LaidOut> ready = _services.printer().layOutReceipt(doc, seller);
            _early.emplace(EarlyReceipt{std::move(doc), std::move(seller), std::move(ready)});
        };
    const Sale sale = co_await app.sales().create(*app.device().id(), std::move(input), invoice,
                                                  app.business().seller(), std::move(numberSaved), std::move(priced));
    if (recorded)
        recorded(sale);
    if (app.connectivity().online()) {
        const bool company = sale.b2b();
        co_await app.sales().upload(sale, company ? companyIssueWait : simplifiedIssueWait);
    }
    co_return sale;
}

bool Checkout::awaitingClearance(const Sale &sale) const
{
    return sale.b2bAwaitingClearance(_services.business().zatcaActive());
}

bool Checkout::_printsReceipt(const Sale &sale) const
{
    return _services.printer().receiptPrinter().autoPrint && !awaitingClearance(sale);
}

std::optional<QCoro::Task<ActionResult>> Checkout::_startReceipt(const Sale &sale)
{
    std::optional<EarlyReceipt> early = std::exchange(_early, std::nullopt);
    if (!_printsReceipt(sale))
        return std::nullopt;
    ReceiptDoc doc = ReceiptDoc::fromSale(sale);
    Seller seller = _services.business().seller();
    // What the sale reads now: an upload that gave it the server's number or QR meanwhile lays it out anew.
    if (early && early->doc == doc && early->seller == seller)
        return _services.printer().printReceipt(std::move(doc), std::move(early->ready));
    return _services.printer().printReceipt(std::move(doc), std::move(seller));
}

QCoro::Task<ActionResult> Checkout::printReceipt(Sale sale)
{
    std::optional<QCoro::Task<ActionResult>> print = _startReceipt(sale);
    if (!print)
        co_return ActionResult();
    co_return co_await *print;
}

QCoro::Task<ActionResult> Checkout::printKitchen(Sale sale)
{
    const PrinterSettings &kitchen = _services.printer().kitchenPrinter();
    if (kitchen.mode == PrintMode::off || !kitchen.autoPrint)
        co_return ActionResult();
    const ActionResult printed = co_await _services.printer().printKitchen(sale);
    if (printed)
        co_return printed;
    co_return ActionResult::refused(u"المطبخ: "_s + printed.text(), printed.kind());
}

QCoro::Task<Checkout::Result> Checkout::run(CheckoutInput input, std::function<void(const Sale &)> recorded)
{
    Result result;
    try {
        // Named, not a temporary of the co_await expression: GCC 12 destroys those twice.
        std::function<void(const Sale &)> keep = [&result, &recorded](const Sale &sale) {
            result.sale = sale;
            if (recorded)
                recorded(sale);
        };
        co_await record(std::move(input), std::move(keep));
    } catch (...) {
        result.messages.append(friendlyError(std::current_exception()));
    }
    if (!result.sale)
        co_return result;
    if (const ActionResult printed = co_await printReceipt(*result.sale); !printed)
        result.messages.append(printed.text());
    if (const ActionResult printed = co_await printKitchen(*result.sale); !printed)
        result.messages.append(printed.text());
    co_return result;
}
