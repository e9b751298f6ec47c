// Upload of the device's sales to the server and their e-invoice issuing: the queue side of SalesService.
#include "services/sales_service.h"

#include "core/api.h"
#include "core/clock.h"
#include "core/filter_id.h"
#include "core/zatca_qr.h"
#include "data/record_fields.h"

#include <QJsonArray>
#include <QSet>
#include <QStringList>
#include <cmath>

namespace {

using Ms = std::chrono::milliseconds;
constexpr Ms kSubmitTimeout{25000};
constexpr Ms kIssueB2b{25000};
constexpr Ms kIssueSimplified{6000};
constexpr Ms kFlushIssueSimplified{8000};
constexpr int kReadBackBatch = 50;

bool hasValue(const QJsonValue &v)
{
    return !v.isNull() && !v.isUndefined();
}

bool isB2b(const Sale &s)
{
    return s.value(QStringLiteral("is_b2b")) == QJsonValue(true);
}

// Procedures and functions answer one object, or an array whose first element is it; anything else (a
// proxy's page, a cut-off or empty body, null) is no answer at all.
QJsonObject firstMap(const QJsonValue &v)
{
    const QJsonValue first = v.isArray() && !v.toArray().isEmpty() ? v.toArray().at(0) : v;
    if (!first.isObject())
        throw UnexpectedAnswer();
    return first.toObject();
}

// The order the server stored for this sale. Only an order that names the sale (or carries the server's
// invoice number) proves the sale was stored; anything else leaves it queued, and the resend is safe
// because the server is idempotent on the sale's id.
QJsonObject storedOrder(const QJsonValue &answer, const QString &saleId)
{
    const QJsonValue order = firstMap(answer).value(QLatin1String("order"));
    if (!order.isObject())
        throw UnexpectedAnswer();
    const QJsonObject o = order.toObject();
    const std::optional<QString> id = toS(o.value(QLatin1String("id")));
    const std::optional<QString> invoiceNo = toS(o.value(QLatin1String("invoice_no")));
    if (id ? *id != saleId : isBlank(invoiceNo))
        throw UnexpectedAnswer();
    return o;
}

QJsonObject submitParams(const Sale &sale)
{
    QJsonObject p;
    p.insert(QStringLiteral("p"), sale.submitPayload());
    return p;
}

QJsonObject issueParams(const QString &id)
{
    QJsonObject p;
    p.insert(QStringLiteral("action"), QStringLiteral("issue"));
    p.insert(QStringLiteral("kind"), QStringLiteral("invoice"));
    p.insert(QStringLiteral("id"), id);
    return p;
}

Api::SelectOptions statusQuery(const QStringList &ids)
{
    Api::SelectOptions o;
    o.columns = QStringLiteral("id,zatca_status,zatca_qr");
    o.filters.append({QStringLiteral("id"), QStringLiteral("in.(") + ids.join(QLatin1Char(',')) + QLatin1Char(')')});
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
    const double printed = toD(sale.value(QStringLiteral("total")));
    sale.set(QStringLiteral("status"), saleStatusName(SaleStatus::synced));
    const std::optional<QString> invoiceNo = toS(order.value(QLatin1String("invoice_no")));
    sale.set(QStringLiteral("server_invoice_no"), invoiceNo ? QJsonValue(*invoiceNo) : QJsonValue(QJsonValue::Null));
    sale.set(QStringLiteral("synced_at"), isoUtc(Clock::now().toUTC()));
    sale.set(QStringLiteral("zatca_status"),
             toS(order.value(QLatin1String("zatca_status"))).value_or(QStringLiteral("pending")));
    sale.set(QStringLiteral("last_error"), QJsonValue(QJsonValue::Null));
    for (const char *key : {"subtotal", "tax_amount", "total", "rounding_amount", "discount_amount", "discount_net",
                            "lines_net"}) {
        const QJsonValue v = order.value(QLatin1String(key));
        if (hasValue(v))
            sale.set(QLatin1String(key), toD(v));
    }
    const QJsonValue breakdown = order.value(QLatin1String("tax_breakdown"));
    if (breakdown.isArray())
        sale.set(QStringLiteral("tax_breakdown"), breakdown);
    const QJsonValue buyer = order.value(QLatin1String("buyer"));
    if (buyer.isObject())
        sale.set(QStringLiteral("buyer"), buyer);
    if (std::fabs(printed - toD(sale.value(QStringLiteral("total")))) > 0.009)
        sale.set(QStringLiteral("total_mismatch"), printed);
    const QJsonValue qr = order.value(QLatin1String("zatca_qr"));
    if (hasValue(qr))
        sale.set(QStringLiteral("zatca_qr"), qr);
    const QJsonValue daily = order.value(QLatin1String("daily_order_number"));
    if (hasValue(daily))
        sale.set(QStringLiteral("daily_order_number"), static_cast<qint64>(toI(daily)));
}

} // namespace

QCoro::Task<bool> SalesService::upload(Sale sale, std::optional<Ms> einvoiceTimeout)
{
    const bool synced = co_await _uploadOnce(sale, einvoiceTimeout, true);
    co_return synced;
}

QCoro::Task<bool> SalesService::_uploadOnce(Sale sale, std::optional<Ms> einvoiceTimeout, bool waitForDisk)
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

QCoro::Task<bool> SalesService::_upload(Sale sale, std::optional<Ms> einvoiceTimeout, bool waitForDisk)
{
    sale.set(QStringLiteral("attempts"), static_cast<qint64>(toI(sale.value(QStringLiteral("attempts"))) + 1));
    std::exception_ptr failure;
    try {
        const QJsonObject params = submitParams(sale);
        const QJsonValue answer = co_await _api->rpc(QStringLiteral("app_submit_sale"), params, kSubmitTimeout);
        takeOrder(sale, storedOrder(answer, sale.id()));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (refusesData(failure))
            sale.set(QStringLiteral("status"), saleStatusName(SaleStatus::failed));
        sale.set(QStringLiteral("last_error"), friendlyError(failure));
        if (waitForDisk)
            co_await _persist();
        else
            _persistSoon();
        emit changed();
        co_return false;
    }
    // The sale's write after the submit joins the one after the issue that follows: a till killed in
    // between sends the sale again, and the server keeps one order per sale id.
    ++_changes;
    emit changed();
    const Ms issueTimeout = einvoiceTimeout.value_or(isB2b(sale) ? kIssueB2b : kIssueSimplified);
    co_await _issue(sale, issueTimeout);
    if (waitForDisk)
        co_await _persisted();
    else
        _persistSoon();
    co_return true;
}

QCoro::Task<> SalesService::issue(Sale sale, Ms timeout)
{
    co_await _issue(sale, timeout);
    co_await _persisted();
}

QCoro::Task<> SalesService::_issue(Sale sale, Ms timeout)
{
    if (sale.status() != SaleStatus::synced)
        co_return;
    QJsonObject answer;
    try {
        const QJsonObject params = issueParams(sale.id());
        const QJsonValue reply = co_await _api->fn(QStringLiteral("zatca-einvoice"), params, true, timeout);
        answer = firstMap(reply);
        if (!toS(answer.value(QLatin1String("status"))))
            throw UnexpectedAnswer();
    } catch (...) {
        co_return; // read back later from the orders table
    }
    if (const std::optional<QString> s = toS(answer.value(QLatin1String("status")))) {
        const bool notOnboarded = *s == QLatin1String("not_onboarded");
        sale.set(QStringLiteral("zatca_status"), notOnboarded ? QStringLiteral("pending") : *s);
        if (notOnboarded)
            sale.set(QStringLiteral("zatca_phase1_only"), true);
    }
    const QJsonValue qr = answer.value(QLatin1String("qr"));
    if (hasValue(qr))
        sale.set(QStringLiteral("zatca_qr"), qr);
    ++_changes;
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
        const std::optional<Ms> issueTimeout = isB2b(sale) ? kIssueB2b : kFlushIssueSimplified;
        // The ledger is written as the queue goes, each write taking every sale synced while the one
        // before it ran, and once more at the end.
        const bool synced = co_await _uploadOnce(sale, issueTimeout, false);
        // Not sent at all: later sales wait, so none goes up before an earlier one still waiting.
        if (!synced && sale.status() == SaleStatus::queued)
            break;
    }
    co_await _persisted();
    _busy = false;
    emit changed();
}

QCoro::Task<bool> SalesService::retryFailed(Sale sale)
{
    sale.set(QStringLiteral("status"), saleStatusName(SaleStatus::queued));
    const bool synced = co_await upload(sale);
    co_return synced;
}

QCoro::Task<> SalesService::refreshZatcaStatuses()
{
    QStringList ids;
    for (const Sale &s : std::as_const(_records)) {
        if (ids.size() >= kReadBackBatch)
            break;
        if (s.status() != SaleStatus::synced)
            continue;
        if (isFinalZatcaStatus(toS(s.value(QStringLiteral("zatca_status")))))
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
        rows = co_await _api->select(QStringLiteral("orders"), query);
    } catch (...) {
        co_return;
    }
    bool matched = false;
    for (const QJsonObject &row : std::as_const(rows)) {
        const QString id = textOf(row.value(QLatin1String("id")));
        for (Sale &s : _records) {
            if (s.id() != id)
                continue;
            if (const std::optional<QString> z = toS(row.value(QLatin1String("zatca_status"))))
                s.set(QStringLiteral("zatca_status"), *z);
            const QJsonValue qr = row.value(QLatin1String("zatca_qr"));
            if (hasValue(qr))
                s.set(QStringLiteral("zatca_qr"), qr);
            matched = true;
            break;
        }
    }
    if (!matched)
        co_return;
    co_await _persist();
    emit changed();
}
