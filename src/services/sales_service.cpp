#include "services/sales_service.h"

#include "core/api.h"
#include "core/clock.h"
#include "core/ids.h"
#include "core/json_text.h"
#include "core/pricing.h"
#include "core/store.h"
#include "core/zatca_qr.h"

#include <QJsonArray>

namespace {

constexpr int kKeptSynced = 500;

QJsonValue orNull(const std::optional<QString> &s)
{
    return s ? QJsonValue(*s) : QJsonValue(QJsonValue::Null);
}

bool isBlankText(const std::optional<QString> &s)
{
    return !s || s->trimmed().isEmpty();
}

QJsonObject lineMap(const CartLine &line)
{
    const int64_t g = line.unit.halalas;
    const int64_t r = line.unit.taxRate;
    const int64_t q = line.qty;
    const int64_t n = rdiv(g * 100, 100 + r);
    QJsonObject m;
    m.insert(QStringLiteral("product_id"), line.productId);
    m.insert(QStringLiteral("name"), line.name);
    m.insert(QStringLiteral("quantity"), static_cast<qint64>(q));
    m.insert(QStringLiteral("price"), g / 100.0);
    m.insert(QStringLiteral("unit_net"), n / 100.0);
    m.insert(QStringLiteral("line_net"), (n * q) / 100.0);
    m.insert(QStringLiteral("line_vat"), rdiv(n * q * r, 100) / 100.0);
    m.insert(QStringLiteral("total"), (g * q) / 100.0);
    m.insert(QStringLiteral("tax_rate"), static_cast<qint64>(r));
    m.insert(QStringLiteral("vat_category"), line.unit.vatCategory);
    if (line.unit.vatExemptionCode)
        m.insert(QStringLiteral("vat_exemption_code"), *line.unit.vatExemptionCode);
    if (line.free)
        m.insert(QStringLiteral("free"), true);
    if (line.specialistId)
        m.insert(QStringLiteral("specialist_id"), *line.specialistId);
    if (line.specialistName)
        m.insert(QStringLiteral("specialist_name"), *line.specialistName);
    return m;
}

QJsonObject saleRecord(const QString &deviceId, const CheckoutInput &in, const std::pair<QString, int> &invoice,
                       const Seller &seller, const std::optional<QString> &shiftId, const QDateTime &instant)
{
    QList<PriceLine> priced;
    priced.reserve(in.lines.size());
    for (const CartLine &l : in.lines)
        priced.append(PriceLine{l.qty, l.unit});
    const DocTotals t = docTotals(priced, in.discount);
    const QDateTime utc = instant.toUTC();

    QJsonArray items;
    for (const CartLine &l : in.lines)
        if (l.qty > 0)
            items.append(lineMap(l));
    QJsonArray breakdown;
    for (const TaxGroup &g : t.groups)
        breakdown.append(g.toJson());

    QJsonObject m;
    m.insert(QStringLiteral("id"), uuidV4());
    m.insert(QStringLiteral("invoice_no"), invoice.first);
    m.insert(QStringLiteral("device_seq"), invoice.second);
    m.insert(QStringLiteral("device_id"), deviceId);
    if (shiftId)
        m.insert(QStringLiteral("shift_id"), *shiftId);
    m.insert(QStringLiteral("order_number"), invoice.first);
    m.insert(QStringLiteral("issued_at"), isoUtc(utc));
    m.insert(QStringLiteral("status"), saleStatusName(SaleStatus::queued));
    m.insert(QStringLiteral("branch_id"), orNull(in.branchId));
    m.insert(QStringLiteral("order_type"), in.orderType);
    if (!isBlankText(in.tableNumber))
        m.insert(QStringLiteral("table_number"), in.tableNumber->trimmed());
    if (!isBlankText(in.deliveryAddress))
        m.insert(QStringLiteral("delivery_address"), in.deliveryAddress->trimmed());
    m.insert(QStringLiteral("payment_method"), in.paymentMethod);
    m.insert(QStringLiteral("items"), items);
    m.insert(QStringLiteral("lines_net"), t.linesNet);
    m.insert(QStringLiteral("discount_amount"), t.discount);
    m.insert(QStringLiteral("discount_net"), t.discountNet);
    m.insert(QStringLiteral("discount_type"), t.discount > 0 ? QJsonValue(in.discountType) : QJsonValue(QJsonValue::Null));
    m.insert(QStringLiteral("subtotal"), t.subtotal);
    m.insert(QStringLiteral("tax_amount"), t.vat);
    m.insert(QStringLiteral("total"), t.total);
    m.insert(QStringLiteral("rounding_amount"), t.rounding);
    m.insert(QStringLiteral("tax_breakdown"), breakdown);
    m.insert(QStringLiteral("is_b2b"), in.isB2b);
    if (in.customer) {
        m.insert(QStringLiteral("customer_id"), in.customer->id);
        m.insert(QStringLiteral("customer_name"), in.isB2b ? in.customer->displayName() : in.customer->name);
        m.insert(QStringLiteral("customer_phone"), orNull(in.customer->phone));
        if (!in.isB2b)
            m.insert(QStringLiteral("loyalty_stamps"), 1);
    }
    m.insert(QStringLiteral("cashier_name"), orNull(in.cashierName));
    if (in.amountPaid) {
        m.insert(QStringLiteral("amount_paid"), *in.amountPaid);
        const double diff = *in.amountPaid - t.total;
        if (diff >= 0)
            m.insert(QStringLiteral("change_due"), QString::number(diff, 'f', 2).toDouble());
        else
            m.insert(QStringLiteral("change_due"), 0);
    }
    m.insert(QStringLiteral("phase1_qr"), phase1Qr(seller.name, seller.vatNumber, utc, t.total, t.vat));
    m.insert(QStringLiteral("zatca_status"), QStringLiteral("queued"));
    m.insert(QStringLiteral("attempts"), 0);
    return m;
}

} // namespace

SaleNotStored::SaleNotStored()
    : std::runtime_error("تعذر حفظ الفاتورة على الجهاز (القرص ممتلئ أو لا يقبل الكتابة) — لم يتم البيع، حرّر مساحة ثم حاول مرة أخرى")
{
}

SalesService::SalesService(Api *api, LocalStore *store, QObject *parent) : QObject(parent), _api(api), _store(store) {}

QString SalesService::_file() const
{
    return QStringLiteral("sales_") + _tenantId.value_or(QString());
}

QCoro::Task<> SalesService::load(QString tenantId)
{
    _tenantId = tenantId;
    _records.clear();
    _encoded.clear();
    if (auto list = _store->readList(_file()))
        for (const QJsonValue &v : *list)
            if (v.isObject())
                _records.append(Sale::fromJson(v.toObject()));
    emit changed();
    co_return;
}

QCoro::Task<Sale> SalesService::create(QString deviceId, CheckoutInput input, std::pair<QString, int> invoice,
                                       Seller seller)
{
    const std::optional<QString> shiftId = _shiftIdOf ? _shiftIdOf() : std::nullopt;
    const Sale sale = Sale::fromJson(saleRecord(deviceId, input, invoice, seller, shiftId, Clock::now()));
    _records.prepend(sale);
    const bool stored = co_await _persist();
    if (!stored) {
        // Not on disk, so not made: a sale reported made and gone after a restart would be lost money.
        // Its invoice number stays taken, so a later sale never repeats it.
        _records.removeIf([&](const Sale &s) { return s.id() == sale.id(); });
        emit changed();
        throw SaleNotStored();
    }
    emit changed();
    co_return sale;
}

QCoro::Task<bool> SalesService::_persist()
{
    // Each sale's text and status are kept with the map they were read from, under the address of the
    // sale's shared map. A map not written to since shares its data with that copy, so telling that it is
    // unchanged is one pointer test; the document is rewritten whole, but only changed sales are encoded.
    QHash<const QJsonObject *, Encoded> encoded;
    encoded.reserve(_records.size());
    QList<Sale> kept;
    kept.reserve(_records.size());
    QByteArray doc;
    doc.reserve(_records.size() * 1200 + 2);
    doc.append('[');
    int synced = 0;
    for (const Sale &s : std::as_const(_records)) {
        const QJsonObject &m = s.toJson();
        auto cached = _encoded.constFind(&m);
        Encoded e = cached != _encoded.constEnd() && cached->map == m
            ? *cached
            : Encoded{m, jsonText(m), s.status() == SaleStatus::synced};
        if (e.synced && ++synced > kKeptSynced)
            continue;
        kept.append(s);
        if (doc.size() > 1)
            doc.append(',');
        doc.append(e.text);
        encoded.insert(&m, std::move(e));
    }
    doc.append(']');
    _records = std::move(kept);
    _encoded = std::move(encoded);
    co_return co_await _store->writeText(_file(), doc);
}

int SalesService::pendingCount() const
{
    int n = 0;
    for (const Sale &s : _records)
        if (s.pendingUpload())
            ++n;
    return n;
}

int SalesService::failedCount() const
{
    int n = 0;
    for (const Sale &s : _records)
        if (s.status() == SaleStatus::failed)
            ++n;
    return n;
}

std::optional<QDateTime> SalesService::oldestPending() const
{
    const QDateTime now = Clock::now();
    std::optional<QDateTime> oldest;
    for (const Sale &s : _records) {
        if (!s.pendingUpload())
            continue;
        const QDateTime t = s.issuedAt(now);
        if (!oldest || t < *oldest)
            oldest = t;
    }
    return oldest;
}

std::optional<qint64> SalesService::oldestPendingAge() const
{
    const std::optional<QDateTime> oldest = oldestPending();
    if (!oldest)
        return std::nullopt;
    return oldest->msecsTo(Clock::now());
}

TodayFigures SalesService::todayLocal() const
{
    const QDateTime now = Clock::now();
    const QDate today = now.toUTC().addSecs(3 * 3600).date();
    TodayFigures f;
    for (const Sale &s : _records) {
        if (s.issuedAt(now).toUTC().addSecs(3 * 3600).date() != today)
            continue;
        ++f.count;
        f.sales += toD(s.value(QStringLiteral("total")));
        f.vat += toD(s.value(QStringLiteral("tax_amount")));
    }
    return f;
}
