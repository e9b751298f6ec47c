#include "services/catalog_sync.h"

#include "core/api.h"
#include "core/background.h"
#include "core/catalog_db.h"
#include "core/clock.h"
#include "core/heap.h"
#include "core/json_text.h"
#include "core/json_values.h"
#include "core/store.h"
#include "data/record_fields.h"
#include "services/business_profile.h"
#include "services/customer_directory.h"
#include "services/product_catalog.h"

#include <QJsonArray>
#include <QPointer>
#include <QtConcurrent/QtConcurrent>
#include <QCoroFuture>
#include <QCoroSignal>

using namespace Qt::StringLiterals;

namespace {

constexpr std::chrono::milliseconds kSyncTimeout{40000};
// A whole catalogue (a supermarket's tens of thousands of products) takes the server a while to put
// together: asked for again after giving up, it would take as long again.
constexpr std::chrono::milliseconds kFullSyncTimeout{120000};
// The stored products are read in chunks, the first small so the till sells at once, each next one
// larger (fewer notices to the screens), up to the largest.
constexpr int kFirstChunk = 2000;
constexpr int kLargestChunk = 16000;

QJsonObject syncParams(const std::optional<QDateTime> &since, const std::optional<QString> &branch)
{
    QJsonObject p;
    p.insert(u"p_since"_s,
             since ? QJsonValue(since->toUTC().toString(Qt::ISODateWithMs)) : QJsonValue(QJsonValue::Null));
    p.insert(u"p_branch"_s, branch ? QJsonValue(*branch) : QJsonValue(QJsonValue::Null));
    return p;
}

// The device's local time without a zone, as the catalogue keeps "last_sync".
QString localStamp(const QDateTime &t)
{
    return t.toLocalTime().toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s);
}

// A former catalogue document as read member by member, each product row parsed once: the typed
// products are kept for the lists, so the rows moved in are not parsed again.
struct StoredDocument {
    CatalogDb::Former former;
    QList<Product> listed; // the active products, in no order
};

void putRows(QHash<QString, QJsonObject> &rows, const QJsonValue &list)
{
    for (const QJsonObject &row : objectsOf(list))
        rows.insert(textOf(row.value(u"id"_s)), row);
}

// None when any part of it does not parse. A member given twice counts as the last, as Qt's reader has it.
std::optional<StoredDocument> readDocument(const QByteArray &text)
{
    const std::optional<QList<std::pair<QString, QByteArray>>> members = topMembers(text);
    if (!members)
        return std::nullopt;
    QHash<QString, QByteArray> products;
    QHash<QString, QJsonObject> customers;
    StoredDocument d;
    for (const auto &[name, value] : *members) {
        if (name == "products"_L1) {
            const std::optional<QList<QByteArray>> elements = topElements(value);
            if (!elements)
                return std::nullopt;
            products.clear();
            d.listed.clear();
            products.reserve(elements->size());
            d.listed.reserve(elements->size());
            for (const QByteArray &element : *elements) {
                const std::optional<QJsonValue> row = parseJsonText(element);
                if (!row)
                    return std::nullopt;
                if (!row->isObject())
                    continue;
                QByteArray text = productText(row->toObject());
                Product p(row->toObject(), text);
                if (products.contains(p.id))
                    d.listed.removeIf([&](const Product &q) { return q.id == p.id; });
                products.insert(p.id, std::move(text));
                if (p.isActive)
                    d.listed.append(std::move(p));
            }
            continue;
        }
        const std::optional<QJsonValue> v = parseJsonText(value);
        if (!v)
            return std::nullopt;
        if (name == "customers"_L1) {
            customers.clear();
            putRows(customers, *v);
        } else {
            d.former.data.insert(name, *v);
        }
    }
    d.former.products.reserve(products.size());
    for (auto it = products.cbegin(); it != products.cend(); ++it)
        d.former.products.append({it.key(), it.value()});
    for (auto it = customers.cbegin(); it != customers.cend(); ++it)
        d.former.customers.append({it.key(), jsonText(it.value())});
    return d;
}

// Keeps a database until its connection has closed on its worker: let go then (with this task), it has
// nothing left to wait for.
QCoro::Task<> letGoOnceClosed(std::shared_ptr<CatalogDb>, QFuture<void> closed)
{
    co_await closed;
}

} // namespace

CatalogSync::CatalogSync(Api *api, LocalStore *store, ProductCatalog *products, CustomerDirectory *customers,
                         BusinessProfile *business, QObject *parent)
    : QObject(parent), _api(api), _store(store), _products(products), _customers(customers), _business(business)
{
}

void CatalogSync::_reset()
{
    ++_generation;
    _tenantId.reset();
    _products->reset();
    _customers->reset();
    _business->reset();
    _serverTime.reset();
    _lastSync.reset();
    _lastError.reset();
    // The file's connection closes on its worker, where closing it may checkpoint a whole catalogue's log:
    // let go here, the database would wait for that on this thread. It is let go once it has closed.
    if (std::shared_ptr<CatalogDb> db = std::exchange(_db, nullptr)) {
        _closed = db->close();
        background::spawn(u"catalog close"_s, [db, closed = _closed] { return letGoOnceClosed(db, closed); });
    }
    _unlisted = false;
    if (std::exchange(_listing, false))
        emit listed();
}

QCoro::Task<> CatalogSync::load(QString tenantId)
{
    // Everything goes back to its initial value first: a business signed in after another must not keep
    // its rows, seller or cursor, whether or not it has a catalogue yet.
    _reset();
    const heap::TrimHold hold;
    const quint64 generation = _generation;
    const QPointer<CatalogSync> self(this);
    // A tenant id from the server names the catalogue's file: one that is not a plain key gets none.
    if (!LocalStore::isValidKey(u"catalog_"_s + tenantId)) {
        _tenantId = tenantId;
        _products->adopt(nullptr, {}, std::nullopt);
        _customers->adopt(nullptr, {}, std::nullopt);
        _business->adopt(std::nullopt);
        emit changed();
        co_return;
    }
    // The file as the last database left it, closed.
    if (!_closed.isFinished()) {
        co_await QFuture<void>(_closed);
        if (!self || generation != _generation)
            co_return;
    }
    const auto db = std::make_shared<CatalogDb>(*_store, tenantId);
    _db = db;
    // A former document is read member by member, each product row parsed on its own: the whole document
    // as one parsed tree would be thrice the size of the catalogue held.
    const auto typed = std::make_shared<std::optional<QList<Product>>>();
    CatalogDb::FormerReader former = [typed](const QByteArray &text) -> std::optional<CatalogDb::Former> {
        std::optional<StoredDocument> read = readDocument(text);
        if (!read)
            return std::nullopt;
        *typed = std::move(read->listed);
        return std::move(read->former);
    };
    CatalogDb::Loaded rows = co_await db->load(std::move(former));
    if (!self || generation != _generation)
        co_return;
    if (rows.damaged)
        _store->noteSetAside(u"catalog_"_s + tenantId);
    // Moved in from a former document, the products are all in hand; else the first of them are read.
    CatalogDb::Chunk first;
    if (rows.moved) {
        first.rows = std::exchange(rows.products, {});
    } else {
        first = co_await db->readProducts(0, kFirstChunk);
        if (!self || generation != _generation)
            co_return;
    }
    struct Held {
        ProductCatalog::Held products;
        CustomerDirectory::Held customers;
    };
    // The typed entries and lists are built on a worker, and handed over in a box of their own: a copy kept
    // by the future would be freed here once the catalogue changes its own.
    std::optional<QList<Product>> listed = rows.moved ? std::move(*typed) : std::nullopt;
    const auto held = std::make_shared<Held>();
    QFuture<void> work = QtConcurrent::run(heap::cataloguePool(),
        [held, products = std::exchange(first.rows, {}), customers = std::exchange(rows.customers, {}),
         listed = std::move(listed)]() mutable {
            held->products = ProductCatalog::heldOf(std::move(products), std::move(listed));
            held->customers = CustomerDirectory::heldOf(customers);
            customers = {};
        });
    co_await work;
    if (!self || generation != _generation)
        co_return;
    _tenantId = tenantId;
    _products->adopt(db, std::move(held->products), rows.productData);
    _customers->adopt(db, std::move(held->customers), rows.customerData);
    _business->adopt(rows.business);
    if (rows.syncTimes) {
        _serverTime = instantOf(rows.syncTimes->value(u"server_time"_s));
        _lastSync = instantOf(rows.syncTimes->value(u"last_sync"_s));
    }
    _listing = !first.end;
    _unlisted = first.failed;
    emit changed();
    if (_listing)
        background::spawn(u"catalog rows"_s, this,
                          [this, db, after = first.last, generation] { return _listRest(db, after, generation); });
}

QCoro::Task<> CatalogSync::close()
{
    _reset();
    if (!_closed.isFinished())
        co_await QFuture<void>(_closed);
}

QCoro::Task<> CatalogSync::_listRest(std::shared_ptr<CatalogDb> db, qint64 after, quint64 generation)
{
    const heap::TrimHold hold;
    const QPointer<CatalogSync> self(this);
    int size = kFirstChunk;
    for (bool end = false; !end;) {
        size = std::min(size * 2, kLargestChunk);
        CatalogDb::Chunk chunk = co_await db->readProducts(after, size);
        if (!self || generation != _generation)
            co_return;
        // Handed over in a box of its own: a copy kept by the future would be the chunk's last one once the
        // catalogue has joined it, and would be freed here.
        const auto more = std::make_shared<ProductCatalog::Held>();
        QFuture<void> work = QtConcurrent::run(heap::cataloguePool(), [more, rows = std::exchange(chunk.rows, {})]() mutable {
            *more = ProductCatalog::heldOf(std::move(rows), std::nullopt);
        });
        co_await work;
        if (!self || generation != _generation)
            co_return;
        co_await _products->append(std::move(*more));
        if (!self || generation != _generation)
            co_return;
        after = chunk.last;
        end = chunk.end;
        // What was read stays; the rest comes with the next sync (a whole one) or load.
        if (chunk.failed)
            _unlisted = true;
    }
    _listing = false;
    emit listed();
    emit changed();
}

QCoro::Task<bool> CatalogSync::sync(std::optional<QString> branchId, bool full)
{
    if (!_tenantId || _syncing)
        co_return false;
    const heap::TrimHold hold;
    const QPointer<CatalogSync> self(this);
    const quint64 generation = _generation;
    _syncing = true;
    emit changed();
    // A sync takes the place of rows: it starts once every stored one is in.
    while (_listing) {
        co_await qCoro(this, &CatalogSync::listed);
        if (!self)
            co_return false;
    }
    if (generation != _generation) {
        _syncing = false;
        emit changed();
        co_return false;
    }
    try {
        // Products the load could not read are not in the changes since the cursor: the whole catalogue
        // is asked for then.
        const std::optional<QDateTime> since = full || _unlisted ? std::nullopt : _serverTime;
        const QJsonObject params = syncParams(since, branchId);
        QJsonValue raw = co_await _api->rpc(u"app_sync"_s, params, since ? kSyncTimeout : kFullSyncTimeout);
        if (!self)
            co_return false;
        // An answer that is not the sync's map (a proxy's page, a cut-off or empty body) applies nothing
        // and is no success: the cursor and the time of the last sync stay.
        QJsonObject answer;
        {
            const QJsonValue first = raw.isArray() && !raw.toArray().isEmpty() ? raw.toArray().at(0) : raw;
            if (!first.isObject())
                throw UnexpectedAnswer();
            answer = first.toObject();
        }
        raw = QJsonValue();

        const std::optional<bool> products = co_await _products->take(answer);
        if (!self)
            co_return false;
        const std::optional<bool> customers =
            products && generation == _generation ? co_await _customers->take(answer) : std::nullopt;
        if (!self)
            co_return false;
        if (!customers || generation != _generation) {
            // Another business was loaded meanwhile: this answer is not its own.
            _syncing = false;
            emit changed();
            co_return false;
        }
        const bool business = co_await _business->take(answer, branchId);
        if (!self)
            co_return false;
        if (generation != _generation) {
            _syncing = false;
            emit changed();
            co_return false;
        }

        // Without the server's own time the old cursor stays: the device's clock may run ahead of the
        // server's, and a cursor taken from it would skip the changes made in between.
        if (auto t = instantOf(answer.value(u"server_time"_s)))
            _serverTime = t;
        // The answer's rows are no longer held by anything else: a whole catalogue of them is let go on a
        // worker.
        heap::freeInBackground(std::exchange(answer, QJsonObject()));
        _lastSync = Clock::now();
        // An answer that changes nothing is not written: the stored cursor then asks for the same
        // (empty) changes again, which is harmless.
        if (*products || *customers || business) {
            const std::shared_ptr<CatalogDb> db = _db;
            CatalogDb::Rows times{CatalogDb::Table::syncTimes, false, {}};
            times.rows.append({u"server_time"_s, jsonText(_serverTime ? QJsonValue(_serverTime->toUTC().toString(Qt::ISODateWithMs))
                                                                         : QJsonValue(QJsonValue::Null))});
            times.rows.append({u"last_sync"_s, jsonText(QJsonValue(localStamp(*_lastSync)))});
            ProductCatalog::Pending products = _products->pending();
            QList<CatalogDb::Part> parts{std::move(products.part), _customers->pending(), _business->pending(),
                                         [times = std::move(times)] { return QList<CatalogDb::Rows>{times}; }};
            bool ok = false;
            if (db)
                ok = co_await db->write(std::move(parts));
            if (!self)
                co_return false;
            // Written: the products' texts are let go. Not written: the next write takes these rows again (the
            // customers and the business, every row), so none of these changes is left out for good.
            if (db == _db && ok) {
                _products->written(products.ticket);
            } else if (db == _db) {
                _products->unwritten(products.ticket);
                _customers->unwritten();
                _business->unwritten();
            }
        }
        if (!since)
            _unlisted = false;
        _syncing = false;
        _lastError.reset();
        emit changed();
        co_return true;
    } catch (...) {
        if (!self)
            co_return false;
        _lastError = friendlyError(std::current_exception());
    }
    _syncing = false;
    emit changed();
    co_return false;
}
