#include "data/sale.h"

#include "core/api.h"
#include "data/record_fields.h"

#include <QJsonArray>

namespace {

std::optional<double> optionalNumber(const QJsonObject &m, const QString &key)
{
    const QJsonValue v = m.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    return toD(v);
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
        return QStringLiteral("queued");
    case SaleStatus::synced:
        return QStringLiteral("synced");
    case SaleStatus::failed:
        return QStringLiteral("failed");
    }
    return QStringLiteral("queued");
}

bool isFinalZatcaStatus(const std::optional<QString> &status)
{
    return status && (*status == QLatin1String("reported") || *status == QLatin1String("cleared") ||
                      *status == QLatin1String("reported_warnings") || *status == QLatin1String("cleared_warnings"));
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
        {QStringLiteral("id"), QStringLiteral("demo")},
        {QStringLiteral("order_number"), QStringLiteral("TEST-0042")},
        {QStringLiteral("daily_order_number"), 42},
        {QStringLiteral("order_type"), QStringLiteral("dine_in")},
        {QStringLiteral("table_number"), QStringLiteral("7")},
        {QStringLiteral("issued_at"), now.toLocalTime().toString(Qt::ISODateWithMs)},
        {QStringLiteral("cashier_name"), QStringLiteral("تجربة")},
        {QStringLiteral("items"),
         QJsonArray{
             QJsonObject{{QStringLiteral("name"), QStringLiteral("برجر لحم")},
                         {QStringLiteral("quantity"), 2},
                         {QStringLiteral("note"), QStringLiteral("بدون بصل")}},
             QJsonObject{{QStringLiteral("name"), QStringLiteral("بطاطس كبير")}, {QStringLiteral("quantity"), 1}},
         }},
    });
}

QString Sale::id() const
{
    return textOf(value(QStringLiteral("id")));
}

SaleStatus Sale::status() const
{
    const QJsonValue v = value(QStringLiteral("status"));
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
    return instantOf(value(QStringLiteral("issued_at"))).value_or(now);
}

double Sale::total() const { return toD(value(QStringLiteral("total"))); }
double Sale::subtotal() const { return toD(value(QStringLiteral("subtotal"))); }
double Sale::vat() const { return toD(value(QStringLiteral("tax_amount"))); }
double Sale::discount() const { return toD(value(QStringLiteral("discount_amount"))); }
double Sale::discountNet() const { return toD(value(QStringLiteral("discount_net"))); }
double Sale::linesNet() const { return toD(value(QStringLiteral("lines_net"))); }
double Sale::rounding() const { return toD(value(QStringLiteral("rounding_amount"))); }

QList<QJsonObject> Sale::breakdown() const
{
    return asList(value(QStringLiteral("tax_breakdown")));
}

QList<QJsonObject> Sale::items() const
{
    return asList(value(QStringLiteral("items")));
}

QString Sale::paymentMethod() const
{
    return toS(value(QStringLiteral("payment_method"))).value_or(QStringLiteral("cash"));
}

QString Sale::orderType() const
{
    return toS(value(QStringLiteral("order_type"))).value_or(QStringLiteral("takeaway"));
}

std::optional<QString> Sale::cashier() const { return toS(value(QStringLiteral("cashier_name"))); }
std::optional<QString> Sale::customerName() const { return toS(value(QStringLiteral("customer_name"))); }

QString Sale::invoiceNo() const
{
    if (auto server = toS(value(QStringLiteral("server_invoice_no"))))
        return *server;
    return toS(value(QStringLiteral("invoice_no"))).value_or(QString());
}

std::optional<QString> Sale::zatcaQr() const { return toS(value(QStringLiteral("zatca_qr"))); }
std::optional<QString> Sale::phase1() const { return toS(value(QStringLiteral("phase1_qr"))); }

std::optional<double> Sale::amountPaid() const
{
    return optionalNumber(*_json, QStringLiteral("amount_paid"));
}

std::optional<double> Sale::changeDue() const
{
    return optionalNumber(*_json, QStringLiteral("change_due"));
}

std::optional<QJsonObject> Sale::buyer() const
{
    const QJsonValue v = value(QStringLiteral("buyer"));
    if (!v.isObject())
        return std::nullopt;
    return v.toObject();
}

std::optional<QString> Sale::lastError() const { return toS(value(QStringLiteral("last_error"))); }

bool Sale::cleared() const
{
    return toS(value(QStringLiteral("zatca_status"))).value_or(QString()).startsWith(QStringLiteral("cleared"));
}

bool Sale::b2bAwaitingClearance(bool zatcaActive) const
{
    const QJsonValue b2b = value(QStringLiteral("is_b2b"));
    return b2b.isBool() && b2b.toBool() && zatcaActive && !cleared();
}

QJsonObject Sale::submitPayload() const
{
    const QJsonObject &m = *_json;
    QJsonArray lines;
    for (const QJsonObject &line : items()) {
        QJsonObject i;
        if (line.contains(QLatin1String("product_id")))
            i.insert(QStringLiteral("product_id"), line.value(QLatin1String("product_id")));
        i.insert(QStringLiteral("name"), valueOrNull(line, "name"));
        i.insert(QStringLiteral("quantity"), valueOrNull(line, "quantity"));
        i.insert(QStringLiteral("price"), valueOrNull(line, "price"));
        i.insert(QStringLiteral("vat_category"), valueOrNull(line, "vat_category"));
        if (line.contains(QLatin1String("vat_exemption_code")))
            i.insert(QStringLiteral("vat_exemption_code"), line.value(QLatin1String("vat_exemption_code")));
        if (line.value(QLatin1String("free")) == QJsonValue(true))
            i.insert(QStringLiteral("free"), true);
        if (line.contains(QLatin1String("specialist_id")))
            i.insert(QStringLiteral("specialist_id"), line.value(QLatin1String("specialist_id")));
        if (line.contains(QLatin1String("specialist_name")))
            i.insert(QStringLiteral("specialist_name"), line.value(QLatin1String("specialist_name")));
        lines.append(i);
    }
    const QJsonValue stamps = m.value(QLatin1String("loyalty_stamps"));
    QJsonObject p;
    p.insert(QStringLiteral("id"), id());
    p.insert(QStringLiteral("order_number"), valueOrNull(m, "order_number"));
    p.insert(QStringLiteral("branch_id"), valueOrNull(m, "branch_id"));
    p.insert(QStringLiteral("status"), QStringLiteral("completed"));
    p.insert(QStringLiteral("order_type"), orderType());
    p.insert(QStringLiteral("payment_method"), paymentMethod());
    p.insert(QStringLiteral("items"), lines);
    p.insert(QStringLiteral("table_number"), valueOrNull(m, "table_number"));
    p.insert(QStringLiteral("delivery_address"), valueOrNull(m, "delivery_address"));
    p.insert(QStringLiteral("discount_amount"), discount());
    p.insert(QStringLiteral("discount_type"), valueOrNull(m, "discount_type"));
    p.insert(QStringLiteral("customer_id"), valueOrNull(m, "customer_id"));
    p.insert(QStringLiteral("customer_name"), valueOrNull(m, "customer_name"));
    p.insert(QStringLiteral("customer_phone"), valueOrNull(m, "customer_phone"));
    const std::optional<QString> cashierName = cashier();
    p.insert(QStringLiteral("cashier_name"), cashierName ? QJsonValue(*cashierName) : QJsonValue(QJsonValue::Null));
    p.insert(QStringLiteral("is_b2b"), m.value(QLatin1String("is_b2b")) == QJsonValue(true));
    p.insert(QStringLiteral("amount_paid"), valueOrNull(m, "amount_paid"));
    p.insert(QStringLiteral("change_due"), valueOrNull(m, "change_due"));
    p.insert(QStringLiteral("device_id"), valueOrNull(m, "device_id"));
    p.insert(QStringLiteral("device_seq"), valueOrNull(m, "device_seq"));
    p.insert(QStringLiteral("shift_id"), valueOrNull(m, "shift_id"));
    p.insert(QStringLiteral("client_issued_at"), valueOrNull(m, "issued_at"));
    p.insert(QStringLiteral("loyalty_stamps"), stamps.isNull() || stamps.isUndefined() ? QJsonValue(0) : stamps);
    return p;
}
