// Upload of the device's sales to the server and their e-invoice issuing: the queue side of SalesService.
#include "services/sales_service.h"

#include "core/api.h"
#include "core/clock.h"
#include "core/filter_id.h"
#include "core/json_values.h"
#include "core/zatca_qr.h"
#include "data/einvoice_request.h"
#include "data/record_fields.h"

#include <QJsonArray>
#include <QSet>
#include <QStringList>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr std::chrono::milliseconds kSubmitTimeout{25000};
constexpr std::chrono::milliseconds kIssueB2b{25000};
constexpr std::chrono::milliseconds kIssueSimplified{6000};
constexpr std::chrono::milliseconds kFlushIssueSimplified{8000};
constexpr int kReadBackBatch = 50;

// A retry that did not get through and left no text of its own.
QString retryFailedText()
{
    return u"تعذر"_s;
}

bool isB2b(const Sale &s)
{
    return s.b2b();
}

// The order the server stored for this sale. Only an order that names the sale (or carries the server's
// invoice number) proves the sale was stored; anything else leaves it queued, and the resend is safe
// because the server is idempotent on the sale's id.
QJsonObject storedOrder(const QJsonValue &answer, const QString &saleId)
{
    const QJsonValue order = requireRpcRow(answer).value(u"order"_s);
    if (!order.isObject())
        throw UnexpectedAnswer();
    const QJsonObject o = order.toObject();
    const std::optional<QString> id = textOrNone(o.value(u"id"_s));
    const std::optional<QString> invoiceNo = textOrNone(o.value(u"invoice_no"_s));
    if (id ? *id != saleId : isBlank(invoiceNo))
        throw UnexpectedAnswer();
    return o;
}

QJsonObject submitParams(const Sale &sale)
{
    QJsonObject p;
    p.insert(u"p"_s, sale.submitPayload());
    return p;
}

Api::SelectOptions statusQuery(const QStringList &ids)
{
    Api::SelectOptions o;
    o.columns = u"id,zatca_status,zatca_qr"_s;
    o.filters.append({u"id"_s, u"in.("_s + ids.join(QLatin1Char(',')) + QLatin1Char(')')});
    return o;
}

// A refusal of the data itself; the sale then waits for the operator's retry. No answer, an expired
// session, throttling and server faults leave it queued for the next flush.
bool refusesData(const std::exception_ptr &e)
{
    try {
        std::rethrow_exception(e);
    } catch (const ApiException &a) {
        return a.status > 0 && a.status < 500 && a.status != 401 && a.status != 408 && a.status != 429;
    } catch (...) {
    }
    return false;
}

// Copies the server's figures and identity of an accepted sale into the record.
void takeOrder(Sale &sale, const QJsonObject &order)
{
    const double printed = sale.total();
    QJsonObject taken;
    taken.insert(u"status"_s, saleStatusName(SaleStatus::synced));
    const std::optional<QString> invoiceNo = textOrNone(order.value(u"invoice_no"_s));
    taken.insert(u"server_invoice_no"_s, invoiceNo ? QJsonValue(*invoiceNo) : QJsonValue(QJsonValue::Null));
    taken.insert(u"synced_at"_s, isoUtc(Clock::now().toUTC()));
    taken.insert(u"zatca_status"_s, textOrNone(order.value(u"zatca_status"_s)).value_or(u"pending"_s));
    taken.insert(u"last_error"_s, QJsonValue(QJsonValue::Null));
    for (const char *key : {"subtotal", "tax_amount", "total", "rounding_amount", "discount_amount", "discount_net",
                            "lines_net"}) {
        const QJsonValue v = order.value(QLatin1String(key));
        if (hasValue(v))
            taken.insert(QLatin1String(key), numberOf(v));
    }
    const QJsonValue breakdown = order.value(u"tax_breakdown"_s);
    if (breakdown.isArray())
        taken.insert(u"tax_breakdown"_s, breakdown);
    const QJsonValue buyer = order.value(u"buyer"_s);
    if (buyer.isObject())
        taken.insert(u"buyer"_s, buyer);
    const double total = taken.contains(u"total"_s) ? taken.value(u"total"_s).toDouble() : printed;
    if (std::fabs(printed - total) > 0.009)
        taken.insert(u"total_mismatch"_s, printed);
    const QJsonValue qr = order.value(u"zatca_qr"_s);
    if (hasValue(qr))
        taken.insert(u"zatca_qr"_s, qr);
    const QJsonValue daily = order.value(u"daily_order_number"_s);
    if (hasValue(daily))
        taken.insert(u"daily_order_number"_s, static_cast<qint64>(intOf(daily)));
    sale.set(taken);
}

} // namespace

QCoro::Task<bool> SalesService::upload(Sale sale, std::optional<std::chrono::milliseconds> einvoiceTimeout)
{
    const bool synced = co_await _uploadOnce(sale, einvoiceTimeout, true);
    co_return synced;
}

QCoro::Task<bool> SalesService::_uploadOnce(Sale sale, std::optional<std::chrono::milliseconds> einvoiceTimeout, bool waitForDisk)
{
    if (sale.status() == SaleStatus::synced)
        co_return true;
    // Named, not temporaries of the co_await expression (GCC 12 destroys those twice).
    const QString id = sale.id();
    std::function<QCoro::Task<bool>()> work = [this, sale, einvoiceTimeout, waitForDisk]() -> QCoro::Task<bool> {
        return _upload(sale, einvoiceTimeout, waitForDisk);
    };
    const bool synced = co_await _inflight.run(id, std::move(work));
    co_return synced;
}

QCoro::Task<bool> SalesService::_upload(Sale sale, std::optional<std::chrono::milliseconds> einvoiceTimeout, bool waitForDisk)
{
    sale.set(u"attempts"_s, static_cast<qint64>(intOf(sale.value(u"attempts"_s)) + 1));
    std::exception_ptr failure;
    try {
        const QJsonObject params = submitParams(sale);
        const QJsonValue answer = co_await _api->rpc(u"app_submit_sale"_s, params, kSubmitTimeout);
        takeOrder(sale, storedOrder(answer, sale.id()));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (refusesData(failure))
            sale.set(u"status"_s, saleStatusName(SaleStatus::failed));
        sale.set(u"last_error"_s, friendlyError(failure));
        if (waitForDisk) {
            QList<Sale> touched{sale};
            co_await _save(std::move(touched));
        } else
            _saveSoon(sale);
        emit changed();
        co_return false;
    }
    // The sale's row is written once, after the issue that follows the submit: a till killed in
    // between sends the sale again, and the server keeps one order per sale id.
    if (_counted.contains(sale.id()))
        _count(sale);
    emit changed();
    const std::chrono::milliseconds issueTimeout = einvoiceTimeout.value_or(isB2b(sale) ? kIssueB2b : kIssueSimplified);
    co_await _issue(sale, issueTimeout);
    if (waitForDisk) {
        QList<Sale> touched{sale};
        co_await _save(std::move(touched));
    } else
        _saveSoon(sale);
    co_return true;
}

QCoro::Task<> SalesService::issue(Sale sale, std::chrono::milliseconds timeout)
{
    co_await _issue(sale, timeout);
    QList<Sale> touched{sale};
    co_await _save(std::move(touched));
}

QCoro::Task<> SalesService::_issue(Sale sale, std::chrono::milliseconds timeout)
{
    if (sale.status() != SaleStatus::synced)
        co_return;
    QJsonObject answer;
    try {
        const QJsonObject params = einvoiceIssueParams(EinvoiceDoc::invoice, sale.id());
        const QJsonValue reply = co_await _api->callFunction(u"zatca-einvoice"_s, params, true, timeout);
        answer = requireRpcRow(reply);
        if (!textOrNone(answer.value(u"status"_s)))
            throw UnexpectedAnswer();
    } catch (...) {
        co_return; // read back later from the orders table
    }
    if (const std::optional<QString> s = textOrNone(answer.value(u"status"_s))) {
        const bool notOnboarded = *s == u"not_onboarded"_s;
        sale.set(u"zatca_status"_s, notOnboarded ? u"pending"_s : *s);
        if (notOnboarded)
            sale.set(u"zatca_phase1_only"_s, true);
    }
    const QJsonValue qr = answer.value(u"qr"_s);
    if (hasValue(qr))
        sale.set(u"zatca_qr"_s, qr);
    emit changed();
}

QCoro::Task<> SalesService::flush()
{
    if (_busy || !_tenantId)
        co_return;
    QList<Sale> queue;
    for (auto it = _records.crbegin(); it != _records.crend(); ++it)
        if (it->status() == SaleStatus::queued)
            queue.append(*it);
    if (queue.isEmpty())
        co_return;
    _busy = true;
    emit changed();
    for (const Sale &sale : std::as_const(queue)) {
        const std::optional<std::chrono::milliseconds> issueTimeout = isB2b(sale) ? kIssueB2b : kFlushIssueSimplified;
        // The ledger is written as the queue goes, each write taking every sale synced while the one
        // before it ran, and once more at the end.
        const bool synced = co_await _uploadOnce(sale, issueTimeout, false);
        // Not sent at all: later sales wait, so none goes up before an earlier one still waiting.
        if (!synced && sale.status() == SaleStatus::queued)
            break;
    }
    co_await _settled();
    _busy = false;
    emit changed();
}

QCoro::Task<ActionResult> SalesService::retryFailed(Sale sale)
{
    sale.set(u"status"_s, saleStatusName(SaleStatus::queued));
    // Named, not a temporary of the co_await expression: GCC 12 destroys those twice.
    const bool synced = co_await upload(sale);
    if (synced)
        co_return ActionResult();
    co_return ActionResult::refused(sale.lastError().value_or(retryFailedText()));
}

QCoro::Task<> SalesService::refreshZatcaStatuses()
{
    QStringList ids;
    for (const Sale &s : std::as_const(_records)) {
        if (ids.size() >= kReadBackBatch)
            break;
        if (s.status() != SaleStatus::synced)
            continue;
        if (isFinalZatcaStatus(s.zatcaStatus()))
            continue;
        // Only plain ids go into the list filter; a record cannot widen the query.
        if (isFilterId(s.id()))
            ids.append(s.id());
    }
    if (ids.isEmpty())
        co_return;
    QList<QJsonObject> rows;
    try {
        const Api::SelectOptions query = statusQuery(ids);
        rows = co_await _api->select(u"orders"_s, query);
    } catch (...) {
        co_return;
    }
    QList<Sale> matched;
    for (const QJsonObject &row : std::as_const(rows)) {
        const QString id = textOf(row.value(u"id"_s));
        for (Sale &s : _records) {
            if (s.id() != id)
                continue;
            if (const std::optional<QString> z = textOrNone(row.value(u"zatca_status"_s)))
                s.set(u"zatca_status"_s, *z);
            const QJsonValue qr = row.value(u"zatca_qr"_s);
            if (hasValue(qr))
                s.set(u"zatca_qr"_s, qr);
            matched.append(s);
            break;
        }
    }
    if (matched.isEmpty())
        co_return;
    co_await _save(matched);
    emit changed();
}
