/*
 * Keeps a sale as compact JSON text beside typed copies of a few fields, and builds the upload's
 * parameters from it. A new sale, a map, a stored text and a later write all end in _hold, which
 * replaces the text and takes the typed fields again in one step, so the two stay in agreement.
 * Getters of the other fields parse the whole text on each call, so a caller that needs several
 * does better to take toJson() once.
 */
#include "data/sale.h"

#include "core/api.h"
#include "core/json_text.h"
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

// Inserting an undefined value into a QJsonObject removes the key instead of storing it, so a
// missing value is turned into null to keep its key in the payload.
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
    // Only a value outside the enum gets here, and it is named as queued.
    return u"queued"_s;
}

// A status that einvoiceStatusOf does not recognise counts as not final.
bool isFinalZatcaStatus(const std::optional<QString> &status)
{
    const std::optional<EinvoiceStatus> s = einvoiceStatusOf(status);
    return s && isSettled(*s);
}

Sale::Sale() : Sale(QJsonObject()) {}

// Each construction makes a record of its own; only copying a Sale shares one.
Sale::Sale(const QJsonObject &json) : _record(std::make_shared<Record>())
{
    _hold(json);
}

void Sale::_hold(const QJsonObject &m)
{
    _hold(jsonText(m), m);
}

// Assigns every field of the record, with a fallback where the map has no value, because set()
// runs this over a record that still holds older values. A field added to Record must be assigned
// here too, or it would go stale after a write. The map must be what the text parses to; nothing
// here compares them.
void Sale::_hold(QByteArray text, const QJsonObject &m)
{
    Record &r = *_record;
    r.text = std::move(text);
    // The encoder leaves room to grow; thousands of these keep only what they need.
    r.text.squeeze();
    r.id = textOf(m.value(u"id"_s));
    // Starts again from queued, so a missing, non-text or unknown status leaves the sale pending;
    // without this, a record that was synced would stay synced after such a write.
    r.status = SaleStatus::queued;
    if (const QJsonValue v = m.value(u"status"_s); v.isString()) {
        for (SaleStatus s : {SaleStatus::queued, SaleStatus::synced, SaleStatus::failed}) {
            if (v.toString() == saleStatusName(s))
                r.status = s;
        }
    }
    r.issuedAt = instantOf(m.value(u"issued_at"_s));
    r.total = numberOf(m.value(u"total"_s));
    r.vat = numberOf(m.value(u"tax_amount"_s));
    r.paymentMethod = paymentMethodOf(textOrNone(m.value(u"payment_method"_s)).value_or(QString())).value_or(PaymentMethod::cash);
    const std::optional<QString> server = textOrNone(m.value(u"server_invoice_no"_s));
    // With invoice_no INV-A-000042 and server_invoice_no 1001 this gives 1001; while the server's
    // is missing or null it gives INV-A-000042.
    r.invoiceNo = server ? *server : textOrNone(m.value(u"invoice_no"_s)).value_or(QString());
    r.zatcaStatus = textOrNone(m.value(u"zatca_status"_s));
    const QJsonValue b2b = m.value(u"is_b2b"_s);
    r.b2b = b2b.isBool() && b2b.toBool();
}

QJsonObject Sale::toJson() const
{
    const std::optional<QJsonValue> m = parseJsonText(_record->text);
    return m ? m->toObject() : QJsonObject();
}

QJsonValue Sale::value(const QString &key) const
{
    return toJson().value(key);
}

// Parses the whole text, changes one key and encodes it all again. An undefined value removes the
// key.
void Sale::set(const QString &key, const QJsonValue &value)
{
    QJsonObject m = toJson();
    m.insert(key, value);
    _hold(m);
}

// Merges at the top level only: an array or object in the fields replaces the stored one whole,
// and keys not named there keep their values.
void Sale::set(const QJsonObject &fields)
{
    QJsonObject m = toJson();
    for (auto it = fields.begin(); it != fields.end(); ++it)
        m.insert(it.key(), it.value());
    _hold(m);
}

Sale Sale::fromJson(const QJsonObject &json)
{
    return Sale(json);
}

std::optional<Sale> Sale::fromText(QByteArray text)
{
    const std::optional<QJsonValue> v = parseJsonText(text);
    if (!v || !v->isObject())
        return std::nullopt;
    Sale s;
    // The bytes are kept as they were stored rather than encoded again, and are moved only after
    // the parse above has read them.
    s._hold(std::move(text), v->toObject());
    return s;
}

// Names no status, so it reads as queued and pendingUpload() is true for it; each demo sale also
// carries the same id.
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

// A failed sale is still pending, just as a queued one is.
bool Sale::pendingUpload() const
{
    return status() != SaleStatus::synced;
}

double Sale::subtotal() const { return numberOf(value(u"subtotal"_s)); }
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

QString Sale::orderType() const
{
    return textOrNone(value(u"order_type"_s)).value_or(orderTypeKey(OrderType::takeaway));
}

std::optional<QString> Sale::cashier() const { return textOrNone(value(u"cashier_name"_s)); }
std::optional<QString> Sale::customerName() const { return textOrNone(value(u"customer_name"_s)); }

std::optional<QString> Sale::zatcaQr() const { return textOrNone(value(u"zatca_qr"_s)); }
std::optional<QString> Sale::phase1() const { return textOrNone(value(u"phase1_qr"_s)); }

// None tells a sale that has no amount recorded from one that recorded 0.
std::optional<double> Sale::amountPaid() const
{
    return optionalNumber(toJson(), u"amount_paid"_s);
}

std::optional<double> Sale::changeDue() const
{
    return optionalNumber(toJson(), u"change_due"_s);
}

std::optional<QJsonObject> Sale::buyer() const
{
    const QJsonValue v = value(u"buyer"_s);
    if (!v.isObject())
        return std::nullopt;
    return v.toObject();
}

std::optional<QString> Sale::lastError() const { return textOrNone(value(u"last_error"_s)); }

// The prefix test also accepts longer words that begin with cleared. A status of reported does not
// pass, so a company invoice that is only reported keeps waiting in b2bAwaitingClearance().
bool Sale::cleared() const
{
    return _record->zatcaStatus.value_or(QString()).startsWith(u"cleared"_s);
}

bool Sale::b2bAwaitingClearance(bool zatcaActive) const
{
    return _record->b2b && zatcaActive && !cleared();
}

// Picks keys one by one instead of copying the map, so device-side fields such as last_error stay
// behind, and a new field of the sale reaches the server only once it is added here.
QJsonObject Sale::submitPayload() const
{
    // Read from one parse of the text, not one per field.
    const QJsonObject m = toJson();
    QJsonArray lines;
    for (const QJsonObject &line : objectsOf(m.value(u"items"_s))) {
        QJsonObject i;
        // The product, exemption and specialist keys go only when the line has them; name,
        // quantity, price and VAT category always go, as null when missing.
        if (line.contains(u"product_id"_s))
            i.insert(u"product_id"_s, line.value(u"product_id"_s));
        i.insert(u"name"_s, valueOrNull(line, "name"));
        i.insert(u"quantity"_s, valueOrNull(line, "quantity"));
        i.insert(u"price"_s, valueOrNull(line, "price"));
        i.insert(u"vat_category"_s, valueOrNull(line, "vat_category"));
        if (line.contains(u"vat_exemption_code"_s))
            i.insert(u"vat_exemption_code"_s, line.value(u"vat_exemption_code"_s));
        // A stored false is left out just like a missing flag, so the key's presence alone means
        // the line is free.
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
    // The record's own status is the upload state (queued, synced or failed), not the order's, so
    // it is not the one sent here.
    p.insert(u"status"_s, u"completed"_s);
    p.insert(u"order_type"_s, textOrNone(m.value(u"order_type"_s)).value_or(orderTypeKey(OrderType::takeaway)));
    p.insert(u"payment_method"_s, textOrNone(m.value(u"payment_method"_s)).value_or(paymentMethodKey(PaymentMethod::cash)));
    p.insert(u"items"_s, lines);
    p.insert(u"table_number"_s, valueOrNull(m, "table_number"));
    p.insert(u"delivery_address"_s, valueOrNull(m, "delivery_address"));
    // Unlike its neighbours, a missing discount is sent as a number, not as null.
    p.insert(u"discount_amount"_s, numberOf(m.value(u"discount_amount"_s)));
    p.insert(u"discount_type"_s, valueOrNull(m, "discount_type"));
    p.insert(u"customer_id"_s, valueOrNull(m, "customer_id"));
    p.insert(u"customer_name"_s, valueOrNull(m, "customer_name"));
    p.insert(u"customer_phone"_s, valueOrNull(m, "customer_phone"));
    const std::optional<QString> cashierName = textOrNone(m.value(u"cashier_name"_s));
    p.insert(u"cashier_name"_s, cashierName ? QJsonValue(*cashierName) : QJsonValue(QJsonValue::Null));
    p.insert(u"is_b2b"_s, m.value(u"is_b2b"_s) == QJsonValue(true));
    p.insert(u"amount_paid"_s, valueOrNull(m, "amount_paid"));
    p.insert(u"change_due"_s, valueOrNull(m, "change_due"));
    p.insert(u"device_id"_s, valueOrNull(m, "device_id"));
    p.insert(u"device_seq"_s, valueOrNull(m, "device_seq"));
    p.insert(u"shift_id"_s, valueOrNull(m, "shift_id"));
    // Goes under another name than it is stored by, and as the stored value rather than the parsed
    // instant, so a text that does not parse is still sent unchanged.
    p.insert(u"client_issued_at"_s, valueOrNull(m, "issued_at"));
    // Only a missing or null count becomes 0; another stored value is sent unchanged.
    p.insert(u"loyalty_stamps"_s, stamps.isNull() || stamps.isUndefined() ? QJsonValue(0) : stamps);
    return p;
}
