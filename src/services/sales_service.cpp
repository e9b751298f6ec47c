#include "services/sales_service.h"

#include "core/api.h"
#include "core/background.h"
#include "core/clock.h"
#include "core/ids.h"
#include "core/json_text.h"
#include "core/json_values.h"
#include "core/pricing.h"
#include "core/store.h"
#include "core/zatca_qr.h"

#include <QJsonArray>
#include <QPointer>
#include <QtConcurrent/QtConcurrent>
#include <QCoroFuture>
#include <QCoroSignal>

using namespace Qt::StringLiterals;

namespace {

constexpr int kKeptSynced = 500;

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
    m.insert(u"product_id"_s, line.productId);
    m.insert(u"name"_s, line.name);
    m.insert(u"quantity"_s, static_cast<qint64>(q));
    m.insert(u"price"_s, g / 100.0);
    m.insert(u"unit_net"_s, n / 100.0);
    m.insert(u"line_net"_s, (n * q) / 100.0);
    m.insert(u"line_vat"_s, rdiv(n * q * r, 100) / 100.0);
    m.insert(u"total"_s, (g * q) / 100.0);
    m.insert(u"tax_rate"_s, static_cast<qint64>(r));
    m.insert(u"vat_category"_s, line.unit.vatCategory);
    if (line.unit.vatExemptionCode)
        m.insert(u"vat_exemption_code"_s, *line.unit.vatExemptionCode);
    if (line.free)
        m.insert(u"free"_s, true);
    if (line.specialistId)
        m.insert(u"specialist_id"_s, *line.specialistId);
    if (line.specialistName)
        m.insert(u"specialist_name"_s, *line.specialistName);
    return m;
}

QJsonObject saleRecord(const QString &deviceId, const CheckoutInput &in, const InvoiceNumber &invoice,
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
    m.insert(u"id"_s, uuidV4());
    m.insert(u"invoice_no"_s, invoice.text);
    m.insert(u"device_seq"_s, invoice.seq);
    m.insert(u"device_id"_s, deviceId);
    if (shiftId)
        m.insert(u"shift_id"_s, *shiftId);
    m.insert(u"order_number"_s, invoice.text);
    m.insert(u"issued_at"_s, isoUtc(utc));
    m.insert(u"status"_s, saleStatusName(SaleStatus::queued));
    m.insert(u"branch_id"_s, orNull(in.branchId));
    m.insert(u"order_type"_s, orderTypeKey(in.orderType));
    if (!isBlankText(in.tableNumber))
        m.insert(u"table_number"_s, in.tableNumber->trimmed());
    if (!isBlankText(in.deliveryAddress))
        m.insert(u"delivery_address"_s, in.deliveryAddress->trimmed());
    m.insert(u"payment_method"_s, paymentMethodKey(in.paymentMethod));
    m.insert(u"items"_s, items);
    m.insert(u"lines_net"_s, t.linesNet);
    m.insert(u"discount_amount"_s, t.discount);
    m.insert(u"discount_net"_s, t.discountNet);
    m.insert(u"discount_type"_s, t.discount > 0 ? QJsonValue(discountTypeKey(in.discountType)) : QJsonValue(QJsonValue::Null));
    m.insert(u"subtotal"_s, t.subtotal);
    m.insert(u"tax_amount"_s, t.vat);
    m.insert(u"total"_s, t.total);
    m.insert(u"rounding_amount"_s, t.rounding);
    m.insert(u"tax_breakdown"_s, breakdown);
    m.insert(u"is_b2b"_s, in.isB2b);
    if (in.customer) {
        m.insert(u"customer_id"_s, in.customer->id);
        m.insert(u"customer_name"_s, in.isB2b ? in.customer->displayName() : in.customer->name);
        m.insert(u"customer_phone"_s, orNull(in.customer->phone));
        if (!in.isB2b)
            m.insert(u"loyalty_stamps"_s, 1);
    }
    m.insert(u"cashier_name"_s, orNull(in.cashierName));
    if (in.amountPaid) {
        m.insert(u"amount_paid"_s, *in.amountPaid);
        m.insert(u"change_due"_s, changeDue(*in.amountPaid, t.total));
    }
    m.insert(u"phase1_qr"_s, phase1Qr(seller.name, seller.vatNumber, utc, t.total, t.vat));
    m.insert(u"zatca_status"_s, u"queued"_s);
    m.insert(u"attempts"_s, 0);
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
    return u"sales_"_s + _tenantId.value_or(QString());
}

QCoro::Task<> SalesService::load(QString tenantId)
{
    const quint64 generation = ++_generation;
    _tenantId = tenantId;
    _records.clear();
    _encoded.clear();
    _writes.reset();
    // Read, parsed and each sale's text kept on a worker, so a long queue neither stalls the UI nor makes
    // the first write after a start encode every sale.
    struct Loaded {
        QList<Sale> records;
        QHash<const QJsonObject *, Encoded> encoded;
    };
    LocalStore *store = _store;
    const QString key = _file();
    QFuture<Loaded> work = QtConcurrent::run([store, key] {
        Loaded l;
        if (auto list = store->readList(key)) {
            l.records.reserve(list->size());
            l.encoded.reserve(list->size());
            for (const QJsonValue &v : std::as_const(*list)) {
                if (!v.isObject())
                    continue;
                const Sale sale = Sale::fromJson(v.toObject());
                const QJsonObject &m = sale.toJson();
                l.encoded.insert(&m, Encoded{m, jsonText(m), sale.status() == SaleStatus::synced});
                l.records.append(sale);
            }
        }
        return l;
    });
    const QPointer<SalesService> self(this);
    Loaded loaded = co_await work;
    if (!self || generation != _generation)
        co_return;
    _records = std::move(loaded.records);
    _encoded = std::move(loaded.encoded);
    emit changed();
}

QCoro::Task<Sale> SalesService::create(QString deviceId, CheckoutInput input, InvoiceNumber invoice,
                                       Seller seller, std::optional<QCoro::Task<>> numberSaved,
                                       std::function<void(const Sale &)> queued)
{
    const std::optional<QString> shiftId = _shiftIdOf ? _shiftIdOf() : std::nullopt;
    const Sale sale = Sale::fromJson(saleRecord(deviceId, input, invoice, seller, shiftId, Clock::now()));
    _records.prepend(sale);
    if (queued)
        queued(sale);
    std::exception_ptr refused;
    if (numberSaved) {
        try {
            co_await *numberSaved;
        } catch (...) {
            refused = std::current_exception();
        }
    }
    bool stored = false;
    if (!refused)
        stored = co_await _persist();
    if (!stored) {
        // Not on disk, so not made: a sale reported made and gone after a restart would be lost money.
        // Its invoice number stays taken, so a later sale never repeats it.
        _records.removeIf([&](const Sale &s) { return s.id() == sale.id(); });
        emit changed();
        if (refused)
            std::rethrow_exception(refused);
        throw SaleNotStored();
    }
    emit changed();
    co_return sale;
}

QCoro::Task<bool> SalesService::_persist()
{
    ++_changes;
    const QPointer<SalesService> self(this);
    const QString key = _file();
    // Named, not a temporary of the co_await expression (GCC 12 destroys those twice).
    JoinedWrite::Snapshot snapshot = [self, key]() -> std::optional<LocalStore::Encoder> {
        // The service is gone, or another business was loaded since: nothing of this one to write.
        if (!self || self->_file() != key)
            return std::nullopt;
        self->_taken = self->_changes;
        return self->_snapshot();
    };
    co_return co_await _writes.write(*_store, key, std::move(snapshot));
}

void SalesService::_persistSoon()
{
    if (_writes.pending()) // a write that has not started yet takes this change too
        return;
    background::spawn(u"ledger write"_s, this, [this] { return _persist(); });
}

QCoro::Task<bool> SalesService::_persisted()
{
    if (_writes.pending() || _taken != _changes)
        co_return co_await _persist();
    // Every change is in a write that has started: wait for the newest to land.
    co_return co_await _writes.landed();
}

LocalStore::Encoder SalesService::_snapshot()
{
    // Each sale's text and status are kept with the map they were read from, under the address of the
    // sale's shared map. A map not written to since shares its data with that copy, so telling that it is
    // unchanged is one pointer test; the document is rewritten whole, but only changed sales are encoded,
    // and the whole is put together on the worker.
    QHash<const QJsonObject *, Encoded> encoded;
    encoded.reserve(_records.size());
    QList<Sale> kept;
    kept.reserve(_records.size());
    QList<QByteArray> texts;
    texts.reserve(_records.size());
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
        texts.append(e.text);
        encoded.insert(&m, std::move(e));
    }
    _records = std::move(kept);
    _encoded = std::move(encoded);
    return [texts] { return arrayText(texts); };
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
        f.sales += toD(s.value(u"total"_s));
        f.vat += toD(s.value(u"tax_amount"_s));
    }
    return f;
}
