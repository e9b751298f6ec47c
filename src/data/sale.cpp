#include "data/sale.h"

#include "core/api.h"
#include "data/einvoice_status.h"
#include "data/record_fields.h"
#include "data/sale_choices.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace {

std::optional<double> optionalNumber(const QJsonObject &m, const QString &key)
{
    const QJsonValue v = m.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    return numberOf(v);
}

QJsonValue valueOrNull(const QJsonObject &m, const char *key)
{
    const QJsonValue v = m.value(QLatin1String(key));
    return v.isUndefined() ? QJsonValue(QJsonValue::Null) : v;
}

} // namespace

QString saleStatusName(SaleStatus s)
{
    switch (s) {
    case SaleStatus::queued:
        return u"queued"_s;
    case SaleStatus::synced:
        return u"synced"_s;
    case SaleStatus::failed:
        return u"failed"_s;
    }
    return u"queued"_s;
}

bool isFinalZatcaStatus(const std::optional<QString> &status)
{
    const std::optional<EinvoiceStatus> s = einvoiceStatusOf(status);
    return s && isSettled(*s);
}

Sale::Sale() : _json(std::make_shared<QJsonObject>()) {}

Sale::Sale(QJsonObject json) : _json(std::make_shared<QJsonObject>(std::move(json))) {}

Sale Sale::fromJson(const QJsonObject &json)
{
    return Sale(json);
}

Sale Sale::demo(const QDateTime &now)
{
    return Sale(QJsonObject{
        {u"id"_s, u"demo"_s},
        {u"order_number"_s, u"TEST-0042"_s},
        {u"daily_order_number"_s, 42},
        {u"order_type"_s, orderTypeKey(OrderType::dineIn)},
        {u"table_number"_s, u"7"_s},
        {u"issued_at"_s, now.toLocalTime().toString(Qt::ISODateWithMs)},
        {u"cashier_name"_s, u"تجربة"_s},
        {u"items"_s,
         QJsonArray{
             QJsonObject{{u"name"_s, u"برجر لحم"_s},
                         {u"quantity"_s, 2},
                         {u"note"_s, u"بدون بصل"_s}},
             QJsonObject{{u"name"_s, u"بطاطس كبير"_s}, {u"quantity"_s, 1}},
         }},
    });
}

QString Sale::id() const
{
    return textOf(value(u"id"_s));
}

SaleStatus Sale::status() const
{
    const QJsonValue v = value(u"status"_s);
    if (v.isString()) {
        for (SaleStatus s : {SaleStatus::queued, SaleStatus::synced, SaleStatus::failed}) {
            if (v.toString() == saleStatusName(s))
                return s;
        }
    }
    return SaleStatus::queued;
}

bool Sale::pendingUpload() const
{
    return status() != SaleStatus::synced;
}

QDateTime Sale::issuedAt(const QDateTime &now) const
{
    return instantOf(value(u"issued_at"_s)).value_or(now);
}

double Sale::total() const { return numberOf(value(u"total"_s)); }
double Sale::subtotal() const { return numberOf(value(u"subtotal"_s)); }
double Sale::vat() const { return numberOf(value(u"tax_amount"_s)); }
double Sale::discount() const { return numberOf(value(u"discount_amount"_s)); }
double Sale::discountNet() const { return numberOf(value(u"discount_net"_s)); }
double Sale::linesNet() const { return numberOf(value(u"lines_net"_s)); }
double Sale::rounding() const { return numberOf(value(u"rounding_amount"_s)); }

QList<QJsonObject> Sale::breakdown() const
{
    return objectsOf(value(u"tax_breakdown"_s));
}

QList<QJsonObject> Sale::items() const
{
    return objectsOf(value(u"items"_s));
}

PaymentMethod Sale::paymentMethod() const
{
    return paymentMethodOf(textOrNone(value(u"payment_method"_s)).value_or(QString())).value_or(PaymentMethod::cash);
}

QString Sale::orderType() const
{
    return textOrNone(value(u"order_type"_s)).value_or(orderTypeKey(OrderType::takeaway));
}

std::optional<QString> Sale::cashier() const { return textOrNone(value(u"cashier_name"_s)); }
std::optional<QString> Sale::customerName() const { return textOrNone(value(u"customer_name"_s)); }

QString Sale::invoiceNo() const
{
    if (auto server = textOrNone(value(u"server_invoice_no"_s)))
        return *server;
    return textOrNone(value(u"invoice_no"_s)).value_or(QString());
}

std::optional<QString> Sale::zatcaQr() const { return textOrNone(value(u"zatca_qr"_s)); }
std::optional<QString> Sale::phase1() const { return textOrNone(value(u"phase1_qr"_s)); }

std::optional<double> Sale::amountPaid() const
{
    return optionalNumber(*_json, u"amount_paid"_s);
}

std::optional<double> Sale::changeDue() const
{
    return optionalNumber(*_json, u"change_due"_s);
}

std::optional<QJsonObject> Sale::buyer() const
{
    const QJsonValue v = value(u"buyer"_s);
    if (!v.isObject())
        return std::nullopt;
    return v.toObject();
}

std::optional<QString> Sale::lastError() const { return textOrNone(value(u"last_error"_s)); }

bool Sale::cleared() const
{
    return textOrNone(value(u"zatca_status"_s)).value_or(QString()).startsWith(u"cleared"_s);
}

bool Sale::b2bAwaitingClearance(bool zatcaActive) const
{
    const QJsonValue b2b = value(u"is_b2b"_s);
    return b2b.isBool() && b2b.toBool() && zatcaActive && !cleared();
}

QJsonObject Sale::submitPayload() const
{
    const QJsonObject &m = *_json;
    QJsonArray lines;
    for (const QJsonObject &line : items()) {
        QJsonObject i;
        if (line.contains(u"product_id"_s))
            i.insert(u"product_id"_s, line.value(u"product_id"_s));
        i.insert(u"name"_s, valueOrNull(line, "name"));
        i.insert(u"quantity"_s, valueOrNull(line, "quantity"));
        i.insert(u"price"_s, valueOrNull(line, "price"));
        i.insert(u"vat_category"_s, valueOrNull(line, "vat_category"));
        if (line.contains(u"vat_exemption_code"_s))
            i.insert(u"vat_exemption_code"_s, line.value(u"vat_exemption_code"_s));
        if (line.value(u"free"_s) == QJsonValue(true))
            i.insert(u"free"_s, true);
        if (line.contains(u"specialist_id"_s))
            i.insert(u"specialist_id"_s, line.value(u"specialist_id"_s));
        if (line.contains(u"specialist_name"_s))
            i.insert(u"specialist_name"_s, line.value(u"specialist_name"_s));
        lines.append(i);
    }
    const QJsonValue stamps = m.value(u"loyalty_stamps"_s);
    QJsonObject p;
    p.insert(u"id"_s, id());
    p.insert(u"order_number"_s, valueOrNull(m, "order_number"));
    p.insert(u"branch_id"_s, valueOrNull(m, "branch_id"));
    p.insert(u"status"_s, u"completed"_s);
    p.insert(u"order_type"_s, orderType());
    p.insert(u"payment_method"_s, textOrNone(value(u"payment_method"_s)).value_or(paymentMethodKey(PaymentMethod::cash)));
    p.insert(u"items"_s, lines);
    p.insert(u"table_number"_s, valueOrNull(m, "table_number"));
    p.insert(u"delivery_address"_s, valueOrNull(m, "delivery_address"));
    p.insert(u"discount_amount"_s, discount());
    p.insert(u"discount_type"_s, valueOrNull(m, "discount_type"));
    p.insert(u"customer_id"_s, valueOrNull(m, "customer_id"));
    p.insert(u"customer_name"_s, valueOrNull(m, "customer_name"));
    p.insert(u"customer_phone"_s, valueOrNull(m, "customer_phone"));
    const std::optional<QString> cashierName = cashier();
    p.insert(u"cashier_name"_s, cashierName ? QJsonValue(*cashierName) : QJsonValue(QJsonValue::Null));
    p.insert(u"is_b2b"_s, m.value(u"is_b2b"_s) == QJsonValue(true));
    p.insert(u"amount_paid"_s, valueOrNull(m, "amount_paid"));
    p.insert(u"change_due"_s, valueOrNull(m, "change_due"));
    p.insert(u"device_id"_s, valueOrNull(m, "device_id"));
    p.insert(u"device_seq"_s, valueOrNull(m, "device_seq"));
    p.insert(u"shift_id"_s, valueOrNull(m, "shift_id"));
    p.insert(u"client_issued_at"_s, valueOrNull(m, "issued_at"));
    p.insert(u"loyalty_stamps"_s, stamps.isNull() || stamps.isUndefined() ? QJsonValue(0) : stamps);
    return p;
}
