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
    const QList<std::pair<QString, int>> stock = stockOf(input.lines);
    // The sale is made (its row committed) before anything about it leaves the till: a receipt for a
    // sale that failed to be stored would carry an invoice number and QR of nothing.
    const Sale sale = co_await app.sales().create(*app.device().id(), std::move(input), invoice,
                                                  app.business().seller(), std::move(numberSaved));
    app.catalog().applyLocalSale(stock);
    if (recorded)
        recorded(sale);
    if (app.connectivity().online()) {
        const bool company = sale.value(u"is_b2b"_s) == QJsonValue(true);
        co_await app.sales().upload(sale, company ? companyIssueWait : simplifiedIssueWait);
    }
    co_return sale;
}

bool Checkout::awaitingClearance(const Sale &sale) const
{
    return sale.b2bAwaitingClearance(_services.business().zatcaActive());
}

std::optional<QCoro::Task<std::optional<QString>>> Checkout::_startReceipt(const Sale &sale)
{
    if (!_services.printer().receiptPrinter().autoPrint || awaitingClearance(sale))
        return std::nullopt;
    return _services.printer().printReceipt(ReceiptDoc::fromSale(sale), _services.business().seller());
}

QCoro::Task<std::optional<QString>> Checkout::printReceipt(Sale sale)
{
    std::optional<QCoro::Task<std::optional<QString>>> print = _startReceipt(sale);
    if (!print)
        co_return std::nullopt;
    co_return co_await *print;
}

QCoro::Task<std::optional<QString>> Checkout::printKitchen(Sale sale)
{
    const PrinterSettings &kitchen = _services.printer().kitchenPrinter();
    if (kitchen.mode == PrintMode::off || !kitchen.autoPrint)
        co_return std::nullopt;
    const std::optional<QString> error = co_await _services.printer().printKitchen(sale);
    if (!error)
        co_return std::nullopt;
    co_return u"المطبخ: "_s + *error;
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
    if (const std::optional<QString> error = co_await printReceipt(*result.sale))
        result.messages.append(*error);
    if (const std::optional<QString> error = co_await printKitchen(*result.sale))
        result.messages.append(*error);
    co_return result;
}
