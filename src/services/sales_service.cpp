/*
 * Makes sales and keeps the tenant's sales list, backed by a ledger on disk. create() prices the
 * cart into a record and writes it to the ledger, and only then lists and counts it; load() reads
 * the ledger back for a tenant. Running tallies of pending, failed and synced sales are kept
 * beside the list, so every status change has to pass through _count(). The stock a sale took is
 * counted apart from that: it is added at the sale, marked by markStockFetch() once the sale is
 * synced, and taken off by releaseStock() when a later cursor has passed the mark.
 */
#include "services/sales_service.h"

#include "core/api.h"
#include "core/background.h"
#include "core/clock.h"
#include "core/ids.h"
#include "core/json_values.h"
#include "core/pricing.h"
#include "core/sales_ledger_db.h"
#include "core/store.h"
#include "core/zatca_qr.h"
#include "data/record_fields.h"

#include <QJsonArray>
#include <QPointer>
#include <QtConcurrent/QtConcurrent>
#include <QCoroFuture>

using namespace Qt::StringLiterals;

namespace {

// Limits synced sales only; queued and failed ones stay listed however many there are.
constexpr int kKeptSynced = 500;

std::optional<qint64> issuedMs(const Sale &sale)
{
    const std::optional<QDateTime> &t = sale.issued();
    return t ? std::optional<qint64>(t->toMSecsSinceEpoch()) : std::nullopt;
}

bool isBlankText(const std::optional<QString> &s)
{
    return !s || s->trimmed().isEmpty();
}

// The unit price includes tax, so the net is worked out backwards from it and rounded per unit
// before it is multiplied. With 1150 halalas at 15% and quantity 3, the net is 115000 / 115 =
// 1000, the line net 3000, the VAT 450 and the total 3450. The total comes from the gross price,
// not from net plus VAT, so the two can differ slightly when the unit net had to be rounded.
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
    m.insert(u"price"_s, riyals(g));
    m.insert(u"unit_net"_s, riyals(n));
    m.insert(u"line_net"_s, riyals(n * q));
    m.insert(u"line_vat"_s, riyals(rdiv(n * q * r, 100)));
    m.insert(u"total"_s, riyals(g * q));
    m.insert(u"tax_rate"_s, static_cast<qint64>(r));
    m.insert(u"vat_category"_s, vatCategoryWord(line.unit.vatCategory));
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

// Builds the whole stored map of a new sale, queued and with no attempts yet. The totals, the
// issue time and the QR code come from the same docTotals result and the same UTC instant, so the
// printed code agrees with the record.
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
    // A discount type chosen with an amount that comes out as zero is stored as null.
    m.insert(u"discount_type"_s, t.discount > 0 ? QJsonValue(discountTypeKey(in.discountType)) : QJsonValue(QJsonValue::Null));
    m.insert(u"subtotal"_s, t.subtotal);
    m.insert(u"tax_amount"_s, t.vat);
    m.insert(u"total"_s, t.total);
    m.insert(u"rounding_amount"_s, t.rounding);
    m.insert(u"tax_breakdown"_s, breakdown);
    m.insert(u"is_b2b"_s, in.isB2b);
    // A business sale carries the customer's display name and gets no loyalty stamp; any other
    // sale with a customer gets one.
    if (in.customer) {
        m.insert(u"customer_id"_s, in.customer->id);
        m.insert(u"customer_name"_s, in.isB2b ? in.customer->displayName() : in.customer->name);
        m.insert(u"customer_phone"_s, orNull(in.customer->phone));
        if (!in.isB2b)
            m.insert(u"loyalty_stamps"_s, 1);
    }
    m.insert(u"cashier_name"_s, orNull(in.cashierName));
    // The change is written only along with the amount paid; without one, both keys are left out.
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

// Thrown by create() when the sale did not reach the ledger, also when there is no ledger at all.
// The text tells the cashier in Arabic that no sale was made.
SaleNotStored::SaleNotStored()
    : std::runtime_error("تعذر حفظ الفاتورة على الجهاز (القرص ممتلئ أو لا يقبل الكتابة) — لم يتم البيع، حرّر مساحة ثم حاول مرة أخرى")
{
}

SalesService::SalesService(Api *api, LocalStore *store, QObject *parent) : QObject(parent), _api(api), _store(store) {}

QCoro::Task<> SalesService::load(QString tenantId)
{
    // A second load() raises this while the first still waits, and the first then drops what it
    // read.
    const quint64 generation = ++_generation;
    _tenantId = tenantId;
    _records.clear();
    _counted.clear();
    _pending = _failed = _synced = 0;
    _pendingIssued.clear();
    _pendingUndated = 0;
    // Taking the old lines off, rather than just clearing them, sends stockChanged with a total of
    // 0 for each product, so a listener stops lowering stock for the sales let go here.
    _countStock(std::exchange(_stockOf, {}), -1);
    _stockMark.clear();
    _releasedStock.clear();
    // A tenant id from the server names the ledger's file: one that is not a plain key gets no ledger,
    // and every sale is then refused as not stored.
    _ledger.reset();
    if (!LocalStore::isValidKey(u"sales_"_s + tenantId)) {
        emit changed();
        co_return;
    }
    const auto ledger = std::make_shared<SalesLedgerDb>(*_store, tenantId);
    // Set before the read is awaited, so a sale made in the meantime can already be stored.
    _ledger = ledger;
    // Read and parsed on the ledger's worker, so a long queue does not stall the UI.
    SalesLedgerDb::Loaded loaded = co_await ledger->load();
    // Each sale keeps its stored text; the map it is parsed into lives only while its fields are read, so
    // a long queue never has all its maps at once (their memory would stay with the process), and their
    // many frees stay off the UI.
    QFuture<QList<Sale>> typed = QtConcurrent::run([texts = std::exchange(loaded.records, {})]() mutable {
        QList<Sale> out;
        out.reserve(texts.size());
        // A text that does not parse into a sale is left out of the list.
        for (QByteArray &text : texts)
            if (std::optional<Sale> s = Sale::fromText(std::exchange(text, {})))
                out.append(std::move(*s));
        return out;
    });
    const QPointer<SalesService> self(this);
    QList<Sale> records = co_await typed;
    if (!self || generation != _generation)
        co_return;
    if (loaded.damaged)
        _store->noteSetAside(u"sales_"_s + tenantId);
    // A sale made while the ledger was read is listed and counted already, its stock too: the ones read
    // join it behind.
    for (Sale &s : records) {
        if (_counted.contains(s.id()))
            continue;
        _count(s);
        _records.append(std::move(s));
    }
    QHash<QString, QHash<QString, qint64>> read;
    for (const SalesLedgerDb::StockLine &l : loaded.stock) {
        // This sale was made during the read and its stock is counted; adding the lines read from
        // disk would take it twice.
        if (_stockOf.contains(l.saleId))
            continue;
        read[l.saleId][l.productId] += l.qty;
        // The mark comes back with the line, so a release that was still due before a restart can
        // happen after it.
        if (l.after)
            _stockMark.insert(l.saleId, *l.after);
    }
    _countStock(read, 1);
    _stockOf.insert(read);
    emit changed();
}

// The ledger is taken out of the member before the wait, so a sale whose write has not begun by
// then finds none and is refused.
QCoro::Task<> SalesService::close()
{
    if (const std::shared_ptr<SalesLedgerDb> ledger = std::exchange(_ledger, nullptr))
        co_await ledger->close();
}

// Adds the lines to the uncounted stock, or takes them off with sign -1, and tells the new totals,
// not the differences. With 5 held of a product and sales of 2 and 3 released, the total goes to 3
// and then 0, and the signal says 0. That zero has to be told, though the product's own entry is
// removed.
void SalesService::_countStock(const QHash<QString, QHash<QString, qint64>> &lines, int sign)
{
    QHash<QString, qint64> totals;
    for (const QHash<QString, qint64> &sale : lines) {
        for (auto it = sale.cbegin(); it != sale.cend(); ++it) {
            qint64 &held = _uncounted[it.key()];
            held += sign * it.value();
            totals.insert(it.key(), held);
            if (held == 0)
                _uncounted.remove(it.key());
        }
    }
    if (!totals.isEmpty())
        emit stockChanged(totals);
}

// Call before fetching stock, with the cursor the fetch starts from. Each synced sale without a
// mark gets that cursor as its mark; one marked earlier keeps its older mark, so repeated fetches
// do not put off its release. Unsynced sales are passed over, since the server cannot have counted
// them yet. The marks go to the ledger too, to outlast a restart.
QCoro::Task<> SalesService::markStockFetch(std::optional<QDateTime> cursor)
{
    // Without a cursor the mark is an empty text, which releaseStock() cannot read as a time and
    // so releases at the first cursor it is given.
    const QString after = cursor ? cursor->toUTC().toString(Qt::ISODateWithMs) : QString();
    QStringList marked;
    for (auto it = _stockOf.cbegin(); it != _stockOf.cend(); ++it) {
        // A sale let go of is one that was synced.
        const auto counted = _counted.constFind(it.key());
        if (_stockMark.contains(it.key()) || (counted != _counted.cend() && counted->status != SaleStatus::synced))
            continue;
        _stockMark.insert(it.key(), after);
        marked.append(it.key());
    }
    if (const std::shared_ptr<SalesLedgerDb> ledger = _ledger; ledger && !marked.isEmpty())
        co_await ledger->markStock(std::move(marked), after);
}

// Lets go of the stock of sales whose mark lies before the cursor. A sale marked 10:00 stays when
// the cursor is still 10:00 and is released when it is 10:05. Without a cursor nothing is
// released.
void SalesService::releaseStock(std::optional<QDateTime> cursor, bool stored)
{
    if (!cursor)
        return;
    QHash<QString, QHash<QString, qint64>> counted;
    for (auto it = _stockMark.begin(); it != _stockMark.end();) {
        const QDateTime after = QDateTime::fromString(it.value(), Qt::ISODateWithMs);
        if (after.isValid() && after >= *cursor) {
            ++it;
            continue;
        }
        if (const auto lines = _stockOf.constFind(it.key()); lines != _stockOf.cend()) {
            counted.insert(it.key(), *lines);
            _stockOf.erase(lines);
        }
        // Kept until a call with stored true. Until then the ledger still has the lines, and a
        // load would read and count them again.
        _releasedStock.append(it.key());
        it = _stockMark.erase(it);
    }
    _countStock(counted, -1);
    if (!stored || _releasedStock.isEmpty())
        return;
    if (const std::shared_ptr<SalesLedgerDb> ledger = _ledger) {
        QStringList ids = std::exchange(_releasedStock, {});
        background::spawn(u"ledger write"_s, [ledger, ids]() { return ledger->dropStock(ids); });
    }
}

// Makes a sale, or throws: the sale returned is on disk. The order is number, ledger, then memory,
// so a sale that could not be written never shows in the list, the tallies or the stock.
QCoro::Task<Sale> SalesService::create(QString deviceId, CheckoutInput input, InvoiceNumber invoice,
                                       Seller seller, std::optional<QCoro::Task<>> numberSaved,
                                       std::function<void(const Sale &)> priced)
{
    // The shift and the time are read before the first wait, so they are those of the moment of
    // sale and not of the end of the write.
    const std::optional<QString> shiftId = _shiftIdOf ? _shiftIdOf() : std::nullopt;
    const Sale sale = Sale::fromJson(saleRecord(deviceId, input, invoice, seller, shiftId, Clock::now()));
    // The caller gets the priced sale before anything is stored; create() can still throw after
    // this.
    if (priced)
        priced(sale);
    const QPointer<SalesService> self(this);
    std::exception_ptr refused;
    if (numberSaved) {
        try {
            co_await *numberSaved;
        } catch (...) {
            // Held rather than thrown here: it skips the ledger write and is then passed on as it
            // is, instead of SaleNotStored.
            refused = std::current_exception();
        }
    }
    // The service may have been destroyed during the wait. Its members are then out of reach, and
    // the missing ledger leads to SaleNotStored.
    const std::shared_ptr<SalesLedgerDb> ledger = self ? _ledger : nullptr;
    QHash<QString, qint64> taken;
    // Entries for the same product are summed, so 1 and 2 of one product become a single stock
    // line of 3.
    for (const auto &[productId, qty] : std::as_const(input.stock))
        taken[productId] += qty;
    bool stored = false;
    if (!refused && ledger) {
        // Named, not a temporary of the co_await expression (GCC 12 destroys those twice).
        QList<QJsonObject> rows{sale.toJson()};
        // The pruned sales have left the list already, so their ids must go into this put.
        QStringList dropped = _pruneSynced();
        QList<SalesLedgerDb::StockLine> lines;
        for (auto it = taken.cbegin(); it != taken.cend(); ++it)
            lines.append(SalesLedgerDb::StockLine{sale.id(), it.key(), it.value(), std::nullopt});
        stored = co_await ledger->put(std::move(rows), std::move(dropped), std::move(lines));
    }
    if (!stored) {
        // Not on disk, so not made: a sale reported made and gone after a restart would be lost money.
        // Its invoice number stays taken, so a later sale never repeats it.
        if (refused)
            std::rethrow_exception(refused);
        throw SaleNotStored();
    }
    // If load() or close() replaced the ledger during the write, the sale is stored and returned
    // but not listed, as the list now belongs to another ledger.
    if (self && ledger == _ledger) {
        _records.prepend(sale);
        _count(sale);
        if (!taken.isEmpty()) {
            const QHash<QString, QHash<QString, qint64>> lines{{sale.id(), taken}};
            _stockOf.insert(lines);
            _countStock(lines, 1);
        }
        emit changed();
    }
    co_return sale;
}

// Counts a sale under its present status, after taking off what it was last counted as; with gone
// it is only taken off. The last status is remembered in _counted because the sale itself no
// longer tells it. A failed sale that becomes synced lowers pending and failed by one each and
// raises synced by one.
void SalesService::_count(const Sale &sale, bool gone)
{
    auto tally = [this](const Counted &c, int by) {
        switch (c.status) {
        case SaleStatus::queued: _pending += by; break;
        // A failed sale still waits to be sent, so it counts as pending too.
        case SaleStatus::failed: _pending += by; _failed += by; break;
        // Returns at once, as a synced sale has no part in the issue times of the pending ones.
        case SaleStatus::synced: _synced += by; return;
        }
        if (!c.issued) {
            _pendingUndated += by;
        } else if (int &n = _pendingIssued[*c.issued]; (n += by) == 0) {
            // A time no pending sale has any more must go, because oldestPending() takes the first
            // key as the oldest.
            _pendingIssued.remove(*c.issued);
        }
    };
    const QString id = sale.id();
    if (const auto was = _counted.constFind(id); was != _counted.constEnd()) {
        tally(*was, -1);
        _counted.erase(was);
    }
    if (gone)
        return;
    const Counted now{sale.status(), sale.status() == SaleStatus::synced ? std::nullopt : issuedMs(sale)};
    _counted.insert(id, now);
    tally(now, 1);
}

// Removes synced sales beyond the limit from the list and the tallies, and returns their ids for
// the caller to hand to the ledger. With 502 synced, the last two synced ones go, and unsynced
// sales between them stay.
QStringList SalesService::_pruneSynced()
{
    // The ones to drop are the oldest synced sales, at the list's end: the walk stops once they are found.
    QStringList dropped;
    for (qsizetype i = _records.size() - 1; i >= 0 && _synced > kKeptSynced; --i) {
        const Sale s = _records.at(i);
        if (s.status() != SaleStatus::synced)
            continue;
        dropped.append(s.id());
        // This lowers _synced, which is what ends the loop.
        _count(s, true);
        _records.removeAt(i);
    }
    return dropped;
}

// Writes changed sales and brings their tallies up to date first, so a sale that has just become
// synced counts towards the pruning. A sale that is not counted is written without being added to
// the tallies. Gives false when there is no ledger.
QCoro::Task<bool> SalesService::_save(QList<Sale> changed)
{
    QList<QJsonObject> rows;
    rows.reserve(changed.size());
    for (const Sale &s : std::as_const(changed)) {
        rows.append(s.toJson());
        if (_counted.contains(s.id()))
            _count(s);
    }
    const QStringList dropped = _pruneSynced();
    const std::shared_ptr<SalesLedgerDb> ledger = _ledger;
    if (!ledger)
        co_return false;
    co_return co_await ledger->put(std::move(rows), dropped);
}

void SalesService::_saveSoon(Sale changed)
{
    background::spawn(u"ledger write"_s, this, [this, changed] { return _save(QList<Sale>{changed}); });
}

QCoro::Task<> SalesService::_settled()
{
    // The local share keeps the ledger alive through the wait, even if close() or load() lets go
    // of it.
    if (const std::shared_ptr<SalesLedgerDb> ledger = _ledger)
        co_await ledger->settled();
}

// The issue time of the oldest sale not synced yet, failed ones included; none when nothing is
// pending.
std::optional<QDateTime> SalesService::oldestPending() const
{
    std::optional<QDateTime> oldest;
    if (!_pendingIssued.isEmpty())
        oldest = QDateTime::fromMSecsSinceEpoch(_pendingIssued.firstKey(), Qt::UTC);
    // A sale whose time does not read counts as issued now.
    if (_pendingUndated > 0)
        if (const QDateTime now = Clock::now(); !oldest || now < *oldest)
            oldest = now;
    return oldest;
}

std::optional<qint64> SalesService::oldestPendingAge() const
{
    const std::optional<QDateTime> oldest = oldestPending();
    if (!oldest)
        return std::nullopt;
    // Negative when the oldest sale's time lies ahead of the clock, as after the clock was set
    // back.
    return oldest->msecsTo(Clock::now());
}

// Sums the listed sales of today, whatever their status. The day is that of UTC+3, whatever the
// device's time zone: a sale at 21:30 UTC falls at 00:30 and counts for the next day.
TodayFigures SalesService::todayLocal() const
{
    const QDateTime now = Clock::now();
    const QDate today = now.toUTC().addSecs(3 * 3600).date();
    TodayFigures f;
    for (const Sale &s : _records) {
        if (s.issuedAt(now).toUTC().addSecs(3 * 3600).date() != today)
            continue;
        ++f.count;
        f.sales += s.total();
        f.vat += s.vat();
    }
    return f;
}
