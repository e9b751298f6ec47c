/*
 * Keeps a tenant's catalogue as raw rows by id plus typed, sorted lists with lookups by barcode,
 * SKU and phone. load() fills both from the tenant's database; sync() asks the server for the
 * changes since _serverTime and either swaps in a set built on a worker or edits single rows. Row
 * edits go through _putProduct() and _putCustomer(), which keep rows, lists and lookups in step
 * and mark what _persist() has to write. _generation tells a resumed load or worker build that
 * another tenant took over. Listed stock is the row's stock less the uncounted total.
 */
#include "services/catalog_service.h"

#include "core/api.h"
#include "core/background.h"
#include "core/catalog_db.h"
#include "core/clock.h"
#include "core/filter_id.h"
#include "core/heap.h"
#include "core/json_text.h"
#include "core/json_values.h"
#include "core/store.h"
#include "data/record_fields.h"

#include <QJsonArray>
#include <QPointer>
#include <QSet>
#include <QtConcurrent/QtConcurrent>
#include <QCoroFuture>
#include <QCoroSignal>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Given to the app_sync call alone; the small selects of _loadIndustry() pass no limit of their
// own.
constexpr std::chrono::milliseconds kSyncTimeout{40000};
// A delta with more changed rows than this rebuilds the lists on a worker instead of row by row.
constexpr qsizetype kRowByRow = 500;

// Codes are compared in this form, so " ab12 " and "AB12" are the same. A missing code becomes
// empty, which the lookups leave out.
QString upperTrim(const std::optional<QString> &s)
{
    return s ? s->trimmed().toUpper() : QString();
}

// A null p_since is sent by a full sync and by one that has no cursor yet. A cursor goes out in
// UTC with its milliseconds, whatever zone the held time is in.
QJsonObject syncParams(const std::optional<QDateTime> &since, const std::optional<QString> &branch)
{
    QJsonObject p;
    p.insert(u"p_since"_s,
             since ? QJsonValue(since->toUTC().toString(Qt::ISODateWithMs)) : QJsonValue(QJsonValue::Null));
    p.insert(u"p_branch"_s, branch ? QJsonValue(*branch) : QJsonValue(QJsonValue::Null));
    return p;
}

Api::SelectOptions branchIndustryQuery(const QString &branchId)
{
    Api::SelectOptions o;
    o.columns = u"industry_type"_s;
    // The id is pasted into the filter text, so the caller checks it with isFilterId() first.
    o.filters.append({u"id"_s, u"eq."_s + branchId});
    o.limit = 1;
    return o;
}

Api::SelectOptions settingsIndustryQuery()
{
    Api::SelectOptions o;
    o.columns = u"industry_type"_s;
    o.order = u"created_at.desc"_s;
    o.limit = 1;
    return o;
}

Api::SelectOptions specialistsQuery()
{
    Api::SelectOptions o;
    o.columns = u"id,name,is_active"_s;
    o.order = u"sort_order.asc,name.asc"_s;
    // Inactive specialists count towards these 200 rows, as they are sorted out only after the
    // answer has come.
    o.limit = 200;
    return o;
}

std::optional<QString> industryOf(const QList<QJsonObject> &rows)
{
    if (rows.isEmpty())
        return std::nullopt;
    return textOrNone(rows.first().value(u"industry_type"_s));
}

// The device's local time without a zone, as the document keeps "last_sync".
QString localStamp(const QDateTime &t)
{
    return t.toLocalTime().toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s);
}

// A stored or answered time: ISO-8601 with or without a zone; none when it does not parse.
std::optional<QDateTime> timeOf(const QJsonValue &v)
{
    return instantOf(v);
}

// A later row with the same id replaces the earlier one, and rows already in the hash under other
// ids stay. That makes it fit both a full answer and a delta.
void putRows(QHash<QString, QJsonObject> &rows, const QJsonValue &list)
{
    for (const QJsonObject &row : objectsOf(list))
        rows.insert(textOf(row.value(u"id"_s)), row);
}

// _productAt() and _listProduct() search by halves with this same order. A field added here must
// also be compared in _putProduct(), or an entry could be replaced in place where it no longer
// belongs.
bool productLess(const Product &a, const Product &b)
{
    if (a.sortOrder != b.sortOrder)
        return a.sortOrder < b.sortOrder;
    if (a.displayName != b.displayName)
        return a.displayName < b.displayName;
    return a.id < b.id; // the rows come from a hash: keep equal names in a fixed order
}

// Ids settle equal names, so each customer has exactly one place and _customerAt() can find it by
// binary search.
bool customerLess(const Customer &a, const Customer &b)
{
    if (a.name != b.name)
        return a.name < b.name;
    return a.id < b.id;
}

// Two products may share a code; both are kept, and _firstOf() chooses between them.
// _unlistProduct() has to form the keys in the same way to find them again.
void indexProduct(QMultiHash<QString, QString> &byBarcode, QMultiHash<QString, QString> &bySku, const Product &p)
{
    if (const QString b = upperTrim(p.barcode); !b.isEmpty())
        byBarcode.insert(b, p.id);
    if (const QString s = upperTrim(p.sku); !s.isEmpty())
        bySku.insert(s, p.id);
}

QString phoneKey(const Customer &c)
{
    return normPhone(c.phone.value_or(QString()));
}

// The products of a list of rows, a row given twice as the last one.
QList<Product> productsOf(const QJsonValue &list)
{
    QList<Product> all;
    for (const QJsonObject &row : objectsOf(list))
        all.append(Product(row));
    QSet<QString> seen;
    seen.reserve(all.size());
    QList<Product> out;
    out.reserve(all.size());
    // Walking from the end meets the last version of a row first. Rows A1, B, A2 give A2, B; the
    // changed order does no harm, because the lists are sorted afterwards.
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        if (seen.contains(it->id))
            continue;
        seen.insert(it->id);
        out.append(*it);
    }
    return out;
}

// A catalogue document as read member by member.
struct StoredDocument {
    QJsonObject meta; // all but the rows
    QHash<QString, QByteArray> products;
    QList<Product> listed; // the active products, in no order
    QHash<QString, QJsonObject> customers;
};

// None when any part of it does not parse. A member given twice counts as the last, as Qt's reader has it.
std::optional<StoredDocument> readDocument(const QByteArray &text)
{
    const std::optional<QList<std::pair<QString, QByteArray>>> members = topMembers(text);
    if (!members)
        return std::nullopt;
    StoredDocument d;
    for (const auto &[name, value] : *members) {
        if (name == "products"_L1) {
            const std::optional<QList<QByteArray>> elements = topElements(value);
            if (!elements)
                return std::nullopt;
            // Drops what an earlier "products" member brought, so that the last one counts alone.
            d.products.clear();
            d.listed.clear();
            d.products.reserve(elements->size());
            d.listed.reserve(elements->size());
            for (const QByteArray &element : *elements) {
                const std::optional<QJsonValue> row = parseJsonText(element);
                if (!row)
                    return std::nullopt;
                // An element that parses but is no object is passed over, whereas one that does
                // not parse rejects the whole document.
                if (!row->isObject())
                    continue;
                Product p(row->toObject());
                // The earlier version leaves the list even when the later one is inactive;
                // otherwise a product switched off by its last row would still be offered.
                if (d.products.contains(p.id))
                    d.listed.removeIf([&](const Product &q) { return q.id == p.id; });
                d.products.insert(p.id, p.text);
                if (p.isActive)
                    d.listed.append(std::move(p));
            }
            continue;
        }
        const std::optional<QJsonValue> v = parseJsonText(value);
        if (!v)
            return std::nullopt;
        if (name == "customers"_L1) {
            // As with the products, a repeated member starts again from nothing.
            d.customers.clear();
            putRows(d.customers, *v);
        } else {
            d.meta.insert(name, *v);
        }
    }
    return d;
}

} // namespace

// Brings the ways of writing a mobile number to one key. "+966 50 123 4567" becomes 966501234567,
// loses 966 and, being nine digits from 5, gets a zero: 0501234567. "00966501234567" ends the
// same, and "0501234567" passes unchanged. Text without digits gives an empty key.
QString normPhone(const QString &text)
{
    QString d;
    d.reserve(text.size());
    for (const QChar c : text)
        if (c.unicode() >= '0' && c.unicode() <= '9')
            d.append(c);
    // The longer prefix has to be tried by itself, as a number starting with 00966 does not start
    // with 966.
    if (d.startsWith(u"00966"_s))
        d.remove(0, 5);
    if (d.startsWith(u"966"_s))
        d.remove(0, 3);
    if (d.size() == 9 && d.startsWith(QLatin1Char('5')))
        d.prepend(QLatin1Char('0'));
    return d;
}

CatalogService::CatalogService(Api *api, LocalStore *store, QObject *parent)
    : QObject(parent), _api(api), _store(store), _seller(Seller::from(QJsonObject()))
{
}

bool CatalogService::zatcaActive() const
{
    return _zatca.value(u"status"_s) == QJsonValue(u"active"_s);
}

// A missing key reads as undefined, which is not equal to false, so the answer is yes unless the
// data says no outright.
bool CatalogService::supportsB2B() const
{
    return _zatca.value(u"supports_b2b"_s) != QJsonValue(false);
}

// Decides from _industry alone, so _loadIndustry() can call it right after setting that. An
// industry not listed, such as "general", counts as retail.
CatalogService::Profile CatalogService::profile() const
{
    if (_industry == u"restaurant"_s || _industry == u"cafe"_s)
        return Profile::food;
    if (_industry == u"salon"_s || _industry == u"spa"_s || _industry == u"car_wash"_s)
        return Profile::beauty;
    if (_industry == u"clinic"_s || _industry == u"services"_s)
        return Profile::pro;
    return Profile::retail;
}

void CatalogService::_reset()
{
    // A load or a worker build still waiting holds the former number and drops its result when it
    // resumes. _syncing is left alone here, because the running sync clears it when it ends.
    ++_generation;
    _tenantId.reset();
    // A whole catalogue is let go on a worker.
    heap::freeInBackground(std::make_tuple(std::exchange(_productRows, {}), std::exchange(_customerRows, {}),
                                           std::exchange(_lists, Lists())));
    ++_productsRevision;
    _categories.clear();
    _branches.clear();
    _seller = Seller::from(QJsonObject());
    _industry = u"general"_s;
    _specialists.clear();
    _zatca = QJsonObject();
    _loyaltyRequired = 10;
    _serverTime.reset();
    _lastSync.reset();
    _lastError.reset();
    _db.reset();
    _dirtyProducts.clear();
    _dirtyCustomers.clear();
    _dirtyAll = false;
}

// Waits twice, first for the database and then for the worker, and checks after each that the
// service still exists and no other load has begun. _tenantId is set only at the end, so sync()
// refuses to start while the rows are on their way.
QCoro::Task<> CatalogService::load(QString tenantId)
{
    // Everything goes back to its initial value first: a business signed in after another must not keep
    // its rows, seller or cursor, whether or not it has a document yet.
    _reset();
    const quint64 generation = _generation;
    const QPointer<CatalogService> self(this);
    // A tenant id from the server names the catalogue's file: one that is not a plain key gets none.
    if (!LocalStore::isValidKey(u"catalog_"_s + tenantId)) {
        // The tenant is still taken, so syncing works, but _db stays empty and _persist() returns
        // false: this catalogue lives in memory only.
        _tenantId = tenantId;
        emit changed();
        co_return;
    }
    const auto db = std::make_shared<CatalogDb>(*_store, tenantId);
    _db = db;
    // A former document is read member by member, each product row parsed on its own: the whole document
    // as one parsed tree would be thrice the size of the catalogue held.
    CatalogDb::FormerReader former = [](const QByteArray &text) -> std::optional<CatalogDb::Change> {
        std::optional<StoredDocument> read = readDocument(text);
        if (!read)
            return std::nullopt;
        CatalogDb::Change c;
        c.products.reserve(read->products.size());
        for (auto it = read->products.cbegin(); it != read->products.cend(); ++it)
            c.products.append({it.key(), it.value()});
        for (auto it = read->customers.cbegin(); it != read->customers.cend(); ++it)
            c.customers.append({it.key(), jsonText(it.value())});
        c.meta = read->meta;
        return c;
    };
    CatalogDb::Loaded rows = co_await db->load(std::move(former));
    // A newer load() has reset everything and owns the members now, so these rows must not be
    // applied.
    if (!self || generation != _generation)
        co_return;
    if (rows.damaged)
        _store->noteSetAside(u"catalog_"_s + tenantId);
    struct Loaded {
        std::optional<QJsonObject> doc;
        QHash<QString, QByteArray> products;
        QHash<QString, QJsonObject> customers;
        Lists lists;
    };
    // The typed entries and lists are built on a worker.
    QFuture<Loaded> work = QtConcurrent::run([rows = std::move(rows)]() mutable {
        Loaded l;
        QList<Product> listed;
        l.doc = std::move(rows.meta);
        l.products.reserve(rows.products.size());
        listed.reserve(rows.products.size());
        for (auto &[id, text] : rows.products) {
            // Parsed before the text is moved into the hash below; the other way round there would
            // be nothing left to parse.
            Product p = Product::fromText(text);
            l.products.insert(id, std::move(text));
            if (p.isActive)
                listed.append(std::move(p));
        }
        l.customers.reserve(rows.customers.size());
        // A customer whose text does not parse to an object is left out, and the others still
        // load.
        for (const auto &[id, text] : std::as_const(rows.customers))
            if (const std::optional<QJsonValue> v = parseJsonText(text); v && v->isObject())
                l.customers.insert(id, v->toObject());
        // The database's copy is let go before the lists are built, so that the two do not take up
        // memory together.
        rows = CatalogDb::Loaded();
        l.lists = _buildLists(std::move(listed), l.customers);
        return l;
    });
    Loaded loaded = co_await work;
    if (!self || generation != _generation)
        co_return;
    _tenantId = tenantId;
    _productRows = std::move(loaded.products);
    _customerRows = std::move(loaded.customers);
    _lists = std::move(loaded.lists);
    ++_productsRevision;
    // The worker built the lists with the stock of the rows; the uncounted totals are taken off
    // here, where _uncounted may be read.
    _listLessUncounted();
    if (loaded.doc) {
        _applyMeta(*loaded.doc);
        // The cursor comes back with the rows it belongs to, so the next sync asks only for later
        // changes. If it does not parse there is none, and everything is asked for.
        _serverTime = timeOf(loaded.doc->value(u"server_time"_s));
        _lastSync = timeOf(loaded.doc->value(u"last_sync"_s));
    }
    loaded = Loaded();
    emit changed();
}

// Serves the stored document and a sync answer alike. A key that is missing or of the wrong type
// keeps the held value, so a delta may leave out what did not change, while an empty list empties
// its member.
void CatalogService::_applyMeta(const QJsonObject &m)
{
    const QJsonValue categories = m.value(u"categories"_s);
    if (categories.isArray()) {
        QList<ProductCategory> list;
        for (const QJsonObject &row : objectsOf(categories)) {
            ProductCategory c(row);
            if (c.isActive)
                list.append(c);
        }
        // The stable sort keeps categories with the same sort order in the order they arrived.
        std::stable_sort(list.begin(), list.end(),
                         [](const ProductCategory &a, const ProductCategory &b) { return a.sortOrder < b.sortOrder; });
        _categories = list;
    }
    const QJsonValue branches = m.value(u"branches"_s);
    if (branches.isArray()) {
        QList<Branch> list;
        for (const QJsonObject &row : objectsOf(branches))
            list.append(Branch(row));
        _branches = list;
    }
    const QJsonValue seller = m.value(u"seller"_s);
    if (seller.isObject())
        _seller = Seller::from(seller.toObject());
    const QJsonValue industry = m.value(u"industry"_s);
    if (industry.isString())
        _industry = industry.toString();
    const QJsonValue specialists = m.value(u"specialists"_s);
    if (specialists.isArray())
        _specialists = objectsOf(specialists);
    emit logoWanted(_seller.logoUrl);
    const QJsonValue zatca = m.value(u"zatca"_s);
    if (zatca.isObject())
        _zatca = zatca.toObject();
    const QJsonValue loyalty = m.value(u"loyalty_required"_s);
    // Kept within 1 and 100: a 0 becomes 1 and a 250 becomes 100. A missing or null value keeps
    // the number held.
    if (!loyalty.isNull() && !loyalty.isUndefined())
        _loyaltyRequired = static_cast<int>(std::clamp<int64_t>(intOf(loyalty), 1, 100));
}

// Runs on a worker and touches only its arguments, never the service. The hashes and the list are
// shared copies, so changing r leaves the caller's data as it was.
CatalogService::Replacement CatalogService::_replacementOf(const QJsonObject &answer, const QHash<QString, QByteArray> &products,
                                                          const QHash<QString, QJsonObject> &customers,
                                                          const QList<Product> &listed)
{
    // A full answer starts from nothing; a delta from the rows held, and the list entries of the rows it
    // leaves alone are kept as they are.
    const bool full = answer.value(u"full"_s) == QJsonValue(true);
    Replacement r;
    r.customers = full ? QHash<QString, QJsonObject>() : customers;
    putRows(r.customers, answer.value(u"customers"_s));
    const QList<Product> incoming = productsOf(answer.value(u"products"_s));
    QList<Product> list;
    bool productsChanged = false;
    if (full) {
        r.products.reserve(incoming.size());
        list.reserve(incoming.size());
        for (const Product &p : incoming) {
            r.products.insert(p.id, p.text);
            if (p.isActive)
                list.append(p);
        }
        // Compares ids and row texts, so a full answer equal to what is held does not count as a
        // change.
        productsChanged = r.products != products;
    } else {
        r.products = products;
        QSet<QString> replaced;
        QList<Product> added;
        for (const Product &p : incoming) {
            const auto held = r.products.constFind(p.id);
            // An identical row is skipped entirely: it stays out of replaced, and its list entry
            // is kept without being built again.
            if (held != r.products.constEnd() && *held == p.text)
                continue;
            replaced.insert(p.id);
            r.products.insert(p.id, p.text);
            if (p.isActive)
                added.append(p);
        }
        // The ids are those that remain, and held rows not among them are removed. With rows 1, 2
        // and 3 held and ids 1 and 3, row 2 goes. Without this key nothing is removed, but an
        // empty list removes every row.
        const QJsonValue ids = answer.value(u"product_ids"_s);
        if (ids.isArray()) {
            QSet<QString> keep;
            const QJsonArray all = ids.toArray();
            keep.reserve(all.size());
            for (const QJsonValue &id : all)
                keep.insert(textOf(id));
            for (auto it = r.products.begin(); it != r.products.end();) {
                if (keep.contains(it.key())) {
                    ++it;
                } else {
                    // Removed ids join the replaced ones, so that their list entries go too.
                    // erase() already returns the next position, hence no step forward in this
                    // branch.
                    replaced.insert(it.key());
                    it = r.products.erase(it);
                }
            }
        }
        productsChanged = !replaced.isEmpty();
        list = listed;
        // The old entries leave before the new ones are added, or a changed product would be
        // listed twice. One that became inactive is in replaced but not in added, so it just
        // disappears.
        if (productsChanged)
            list.removeIf([&](const Product &p) { return replaced.contains(p.id); });
        list.append(added);
    }
    // Tells sync() whether any row differs; the lists are handed over in either case.
    r.any = productsChanged || r.customers != customers;
    r.lists = _buildLists(std::move(list), r.customers);
    return r;
}

void CatalogService::_replaceAll(Replacement r)
{
    // The next _persist() then writes the whole set, as single dirty ids would not cover the rows
    // that went away.
    _dirtyAll = true;
    // The old rows and lists are let go on a worker: freeing a whole catalogue takes a while.
    heap::freeInBackground(std::make_tuple(std::exchange(_productRows, std::move(r.products)),
                                           std::exchange(_customerRows, std::move(r.customers)),
                                           std::exchange(_lists, std::move(r.lists))));
    ++_productsRevision;
    // The new lists came from a worker that knows nothing of the uncounted totals.
    _listLessUncounted();
}

// True only when an answer was applied. Without a tenant, or while another sync runs, it returns
// false at once and leaves _lastError alone. Failures are caught here and kept as readable text in
// _lastError.
QCoro::Task<bool> CatalogService::sync(std::optional<QString> branchId, bool full)
{
    if (!_tenantId || _syncing)
        co_return false;
    const QPointer<CatalogService> self(this);
    const quint64 generation = _generation;
    // Set before the first wait, so that a second call made during the request is turned away
    // above.
    _syncing = true;
    emit changed();
    try {
        const std::optional<QDateTime> since = full ? std::nullopt : _serverTime;
        const QJsonObject params = syncParams(since, branchId);
        QJsonValue raw = co_await _api->rpc(u"app_sync"_s, params, kSyncTimeout);
        if (!self)
            co_return false;
        // An answer that is not the sync's map (a proxy's page, a cut-off or empty body) applies nothing
        // and is no success: the cursor and the time of the last sync stay.
        QJsonObject answer;
        {
            // The map may come bare or as the first element of a list; both are accepted.
            const QJsonValue first = raw.isArray() && !raw.toArray().isEmpty() ? raw.toArray().at(0) : raw;
            // The exception ends in the handler below, so the caller sees an ordinary failed sync
            // with its text in _lastError.
            if (!first.isObject())
                throw UnexpectedAnswer();
            answer = first.toObject();
        }
        // raw shares its data with answer. Dropping it here lets the later release on a worker be
        // the one that really frees the rows.
        raw = QJsonValue();

        // Taken before the answer is applied. Comparing with it at the end shows changes in the
        // branches, seller or settings, which any does not cover.
        const QJsonObject metaBefore = _meta();
        bool any = false;
        const QJsonValue ids = answer.value(u"product_ids"_s);
        const qsizetype incoming = answer.value(u"products"_s).toArray().size() +
                                   answer.value(u"customers"_s).toArray().size();
        // With no ids and no full flag, 500 changed rows still go one by one and 501 go to the
        // worker. Removals need this path because the loop over single rows can only add or
        // replace.
        if (answer.value(u"full"_s) == QJsonValue(true) || ids.isArray() || incoming > kRowByRow) {
            // A whole catalogue, the removals of a delta, or a large delta: the rows and lists are built
            // anew on a worker from a snapshot and take the place of the held ones. A local change made
            // meanwhile would be lost by that, so the work is done again on a newer snapshot.
            std::optional<Replacement> replacement;
            for (int attempt = 0; attempt < 3; ++attempt) {
                // Read in the same turn as the snapshot below, with no wait between them. If the
                // number is unchanged after the build, no row was edited meanwhile and the
                // snapshot was still current.
                const quint64 edits = _rowEdits;
                QFuture<Replacement> work = QtConcurrent::run(
                    [answer, products = _productRows, customers = _customerRows, listed = _lists.products] {
                        return _replacementOf(answer, products, customers, listed);
                    });
                Replacement built = co_await work;
                if (!self)
                    co_return false;
                // This can leave replacement empty; the generation check after the loop returns
                // before it is used.
                if (generation != _generation)
                    break;
                replacement = std::move(built);
                if (edits == _rowEdits)
                    break;
            }
            if (generation != _generation) {
                // Another business was loaded meanwhile: this answer is not its own.
                _syncing = false;
                emit changed();
                co_return false;
            }
            // Read first, since the next line moves the replacement away.
            any = replacement->any;
            _replaceAll(std::move(*replacement));
        } else {
            // A small delta touches only its own rows and their list entries; a row is stored whole.
            for (const QJsonObject &row : objectsOf(answer.value(u"products"_s))) {
                Product p(row);
                const auto held = _productRows.constFind(p.id);
                // An unchanged row is not marked dirty, so a delta that repeats known rows causes
                // no write.
                if (held != _productRows.constEnd() && *held == p.text)
                    continue;
                _putProduct(std::move(p));
                any = true;
            }
            for (const QJsonObject &row : objectsOf(answer.value(u"customers"_s))) {
                // Customers are held as objects, so they are compared as such and not by their
                // text.
                const auto held = _customerRows.constFind(textOf(row.value(u"id"_s)));
                if (held != _customerRows.constEnd() && *held == row)
                    continue;
                _putCustomer(row);
                any = true;
            }
        }
        _applyMeta(answer);
        // Sent once the rows of this answer are in place, so a listener that reads the stock finds
        // the new figures.
        if (const std::optional<QDateTime> t = timeOf(answer.value(u"server_time"_s)))
            emit stockFetched(*t);

        // Failures in there are swallowed and keep the former industry, so they do not turn a good
        // sync into a failed one.
        co_await _loadIndustry(branchId);
        if (!self)
            co_return false;

        // Without the server's own time the old cursor stays: the device's clock may run ahead of the
        // server's, and a cursor taken from it would skip the changes made in between.
        if (auto t = timeOf(answer.value(u"server_time"_s)))
            _serverTime = t;
        // The answer's rows are no longer held by anything else: a whole catalogue of them is let go on a
        // worker.
        heap::freeInBackground(std::exchange(answer, QJsonObject()));
        // Set even when nothing is written below, so the time in memory can be later than the
        // stored one.
        _lastSync = Clock::now();
        // An answer that changes nothing is not written: the stored cursor then asks for the same
        // (empty) changes again, which is harmless.
        if (any || _meta() != metaBefore) {
            // The result is not looked at: after a failed write _persist() marks everything dirty,
            // and the sync itself still counts as done.
            co_await _persist();
            if (!self)
                co_return false;
        }
        _syncing = false;
        _lastError.reset();
        emit changed();
        co_return true;
    } catch (...) {
        if (!self)
            co_return false;
        // A failed request has not touched _serverTime, so the next sync asks again from the same
        // point.
        _lastError = friendlyError(std::current_exception());
    }
    _syncing = false;
    emit changed();
    co_return false;
}

// Looks at the branch first, then at the newest settings row, and falls back to "general". A
// branch id that is not fit for a filter skips the first request.
QCoro::Task<> CatalogService::_loadIndustry(std::optional<QString> branchId)
{
    try {
        std::optional<QString> industry;
        if (branchId && isFilterId(*branchId)) {
            const Api::SelectOptions query = branchIndustryQuery(*branchId);
            const QList<QJsonObject> rows = co_await _api->select(u"branches"_s, query);
            industry = industryOf(rows);
        }
        if (!industry || industry->isEmpty()) {
            const Api::SelectOptions query = settingsIndustryQuery();
            const QList<QJsonObject> rows = co_await _api->select(u"app_settings"_s, query);
            industry = industryOf(rows);
        }
        if (!industry || industry->isEmpty())
            industry = u"general"_s;
        // profile() reads this member, so it has to be set before the test below. Only a beauty
        // business costs a further request; for the others the specialists are emptied.
        _industry = *industry;
        if (profile() == Profile::beauty) {
            QList<QJsonObject> kept;
            const Api::SelectOptions query = specialistsQuery();
            const QList<QJsonObject> rows = co_await _api->select(u"booking_specialists"_s, query);
            for (const QJsonObject &row : rows)
                if (row.value(u"is_active"_s) != QJsonValue(false))
                    kept.append(row);
            _specialists = kept;
        } else {
            _specialists.clear();
        }
    } catch (...) {
        // Silent: what was set before the failure stays.
    }
}

// Uses only its arguments, so load() and sync() can run it on a worker. The products passed in
// must already be the active ones, each id once; the stock is left as given.
CatalogService::Lists CatalogService::_buildLists(QList<Product> products, const QHash<QString, QJsonObject> &customerRows)
{
    Lists l;
    l.products = std::move(products);
    std::sort(l.products.begin(), l.products.end(), productLess);
    l.customers.reserve(customerRows.size());
    for (const QJsonObject &row : customerRows)
        l.customers.append(Customer(row));
    std::sort(l.customers.begin(), l.customers.end(), customerLess);
    l.byBarcode.reserve(l.products.size());
    l.bySku.reserve(l.products.size());
    for (const Product &p : std::as_const(l.products))
        indexProduct(l.byBarcode, l.bySku, p);
    for (const Customer &c : std::as_const(l.customers))
        if (const QString k = phoneKey(c); !k.isEmpty())
            l.byPhone.insert(k, c.id);
    return l;
}

// Finds the place by binary search, so p needs the sort order, name and id of the listed entry.
// With a changed name it may give -1 although the id is listed. Other fields, such as the stock,
// do not matter.
qsizetype CatalogService::_productAt(const Product &p) const
{
    const QList<Product> &list = _lists.products;
    const auto it = std::lower_bound(list.cbegin(), list.cend(), p, productLess);
    return it != list.cend() && it->id == p.id ? it - list.cbegin() : -1;
}

// Reads the sort fields from the held row, so the row must not have been overwritten before its
// list entry was. An inactive product has a row but no entry, which gives -1.
qsizetype CatalogService::_productAt(const QString &id) const
{
    const auto row = _productRows.constFind(id);
    return row == _productRows.constEnd() ? -1 : _productAt(Product::fromText(*row));
}

// Needs the name and id as listed; a customer whose name has changed has to be looked for under
// the old one.
qsizetype CatalogService::_customerAt(const Customer &c) const
{
    const QList<Customer> &list = _lists.customers;
    const auto it = std::lower_bound(list.cbegin(), list.cend(), c, customerLess);
    return it != list.cend() && it->id == c.id ? it - list.cbegin() : -1;
}

qsizetype CatalogService::_customerAt(const QString &id) const
{
    const auto row = _customerRows.constFind(id);
    return row == _customerRows.constEnd() ? -1 : _customerAt(Customer(*row));
}

// Expects that the product is not listed yet, since it does not look for an earlier entry.
// Inactive products get neither an entry nor codes, so a scan does not find them.
void CatalogService::_listProduct(Product p)
{
    if (!p.isActive)
        return;
    // Done before p is moved into the list, while its codes and id can still be read.
    indexProduct(_lists.byBarcode, _lists.bySku, p);
    QList<Product> &list = _editProducts();
    const auto at = std::lower_bound(list.begin(), list.end(), p, productLess);
    list.insert(at, _lessUncounted(std::move(p)));
}

// Has to be given the version that was listed: its sort fields find the entry and its codes find
// the lookup keys. An inactive one is not found and has no codes to remove.
void CatalogService::_unlistProduct(const Product &p)
{
    const qsizetype at = _productAt(p);
    if (at < 0)
        return;
    // Removes the pair of code and id, so another product with the same barcode keeps its own.
    if (const QString b = upperTrim(p.barcode); !b.isEmpty())
        _lists.byBarcode.remove(b, p.id);
    if (const QString s = upperTrim(p.sku); !s.isEmpty())
        _lists.bySku.remove(s, p.id);
    _editProducts().removeAt(at);
}

void CatalogService::_putProduct(Product p)
{
    // Makes a worker build that started earlier in sync() run again, as its snapshot lacks this
    // edit.
    ++_rowEdits;
    _dirtyProducts.insert(p.id);
    auto held = _productRows.find(p.id);
    if (held != _productRows.end()) {
        // The former version is read before its text is overwritten; it is needed to find the old
        // entry and the old codes.
        const Product old = Product::fromText(*held);
        *held = p.text;
        // The same place in the list and the same codes: the entry is replaced where it is.
        const bool samePlace = old.isActive && p.isActive && old.sortOrder == p.sortOrder &&
                               old.displayName == p.displayName && upperTrim(old.barcode) == upperTrim(p.barcode) &&
                               upperTrim(old.sku) == upperTrim(p.sku);
        // Searches with old itself and not by id, as the row under that id holds the new text by
        // now. A price change alone ends here, while a new name or barcode goes on to be unlisted
        // and listed again.
        if (const qsizetype at = samePlace ? _productAt(old) : -1; at >= 0) {
            _editProducts()[at] = _lessUncounted(std::move(p));
            return;
        }
        _unlistProduct(old);
    } else {
        _productRows.insert(p.id, p.text);
    }
    _listProduct(std::move(p));
}

void CatalogService::_dropProduct(const QString &id)
{
    ++_rowEdits;
    _dirtyProducts.insert(id);
    const auto held = _productRows.constFind(id);
    if (held == _productRows.constEnd())
        return;
    _unlistProduct(Product::fromText(*held));
    _productRows.erase(held);
}

void CatalogService::_listCustomer(Customer c)
{
    // The key and id are read before c is moved into the list.
    if (const QString k = phoneKey(c); !k.isEmpty())
        _lists.byPhone.insert(k, c.id);
    const auto at = std::lower_bound(_lists.customers.begin(), _lists.customers.end(), c, customerLess);
    _lists.customers.insert(at, std::move(c));
}

// Takes the customer as listed, because both the place and the phone key come from it. Others with
// the same number keep their keys.
void CatalogService::_unlistCustomer(const Customer &c)
{
    const qsizetype at = _customerAt(c);
    if (at < 0)
        return;
    if (const QString k = phoneKey(c); !k.isEmpty())
        _lists.byPhone.remove(k, c.id);
    _lists.customers.removeAt(at);
}

void CatalogService::_putCustomer(const QJsonObject &row)
{
    ++_rowEdits;
    const QString id = textOf(row.value(u"id"_s));
    _dirtyCustomers.insert(id);
    auto held = _customerRows.find(id);
    if (held != _customerRows.end()) {
        // The old name and phone are needed to remove the entry, so this comes before the row is
        // overwritten.
        _unlistCustomer(Customer(*held));
        *held = row;
    } else {
        _customerRows.insert(id, row);
    }
    _listCustomer(Customer(row));
}

// When several products share a code, the one nearest the top of the list wins: places 7 and 3
// give 3. Equal keys lie next to each other in the hash, so the loop can stop at the first
// different one.
std::optional<Product> CatalogService::_firstOf(const QMultiHash<QString, QString> &index, const QString &code) const
{
    qsizetype first = -1;
    for (auto it = index.constFind(code); it != index.cend() && it.key() == code; ++it)
        if (const qsizetype at = _productAt(it.value()); at >= 0 && (first < 0 || at < first))
            first = at;
    if (first < 0)
        return std::nullopt;
    return _lists.products.at(first);
}

// A barcode match goes before an SKU match, even if the SKU's product stands higher in the list.
// The code is trimmed and put in capitals as the lookups were, and a blank one finds nothing.
std::optional<Product> CatalogService::byBarcode(const QString &code) const
{
    const QString c = code.trimmed().toUpper();
    if (c.isEmpty())
        return std::nullopt;
    if (auto p = _firstOf(_lists.byBarcode, c))
        return p;
    return _firstOf(_lists.bySku, c);
}

std::optional<Customer> CatalogService::byPhone(const QString &phone) const
{
    const QString n = normPhone(phone);
    // Fewer than nine digits, as while a number is still being typed, finds no one.
    if (n.size() < 9)
        return std::nullopt;
    qsizetype first = -1;
    // A number shared by several customers gives the one whose name sorts first, whichever was
    // added first.
    for (auto it = _lists.byPhone.constFind(n); it != _lists.byPhone.cend() && it.key() == n; ++it)
        if (const qsizetype at = _customerAt(it.value()); at >= 0 && (first < 0 || at < first))
            first = at;
    if (first < 0)
        return std::nullopt;
    return _lists.customers.at(first);
}

// Parses the stored text at each call. An unknown id gives an empty object, which upsertProduct()
// uses as the start of a new product.
QJsonObject CatalogService::productRow(const QString &id) const
{
    const auto held = _productRows.constFind(id);
    if (held == _productRows.constEnd())
        return {};
    const std::optional<QJsonValue> row = parseJsonText(*held);
    return row ? row->toObject() : QJsonObject();
}

// The fields given are laid over the held row and the others stay: a row with only an id and a
// price changes just the price. Listeners hear of it before the write, so the display does not
// wait for the disk.
QCoro::Task<> CatalogService::upsertProduct(QJsonObject row)
{
    const QString id = textOf(row.value(u"id"_s));
    QJsonObject merged = productRow(id);
    for (auto it = row.begin(); it != row.end(); ++it)
        merged.insert(it.key(), it.value());
    _putProduct(Product(merged));
    emit changed();
    co_await _persist();
}

QCoro::Task<> CatalogService::upsertCustomer(QJsonObject row)
{
    const QString id = textOf(row.value(u"id"_s));
    // An unknown id gives an empty object here, so the given fields alone make up the new
    // customer.
    QJsonObject merged = _customerRows.value(id);
    for (auto it = row.begin(); it != row.end(); ++it)
        merged.insert(it.key(), it.value());
    _putCustomer(merged);
    emit changed();
    co_await _persist();
}

// Takes the total for each product, not a difference. A product missing from totals keeps its
// earlier total, so one that is settled has to be passed as 0.
void CatalogService::setUncountedStock(const QHash<QString, qint64> &totals)
{
    bool changedAny = false;
    for (auto t = totals.cbegin(); t != totals.cend(); ++t) {
        // An unknown id reads as 0, so a zero for a product without a total is skipped as well.
        if (_uncounted.value(t.key()) == t.value())
            continue;
        if (t.value() == 0)
            _uncounted.remove(t.key());
        else
            _uncounted.insert(t.key(), t.value());
        // The total is remembered even without a row and is taken off once the product is listed.
        const auto row = _productRows.constFind(t.key());
        if (row == _productRows.constEnd())
            continue;
        // The stock is no part of the list order or the lookups: the entry is replaced where it is.
        Product p = _lessUncounted(Product::fromText(*row));
        if (const qsizetype at = _productAt(p); at >= 0) {
            _editProducts()[at] = std::move(p);
            changedAny = true;
        }
    }
    if (changedAny)
        emit changed();
}

// p must carry its row's own stock. With 12 in the row and a total of 3 the entry shows 9; passing
// that entry in again would show 6.
Product CatalogService::_lessUncounted(Product p) const
{
    if (const auto it = _uncounted.constFind(p.id); it != _uncounted.constEnd())
        p.stockQuantity -= double(*it);
    return p;
}

void CatalogService::_listLessUncounted()
{
    // Returns before asking for the editable list when there is nothing to take off.
    if (_uncounted.isEmpty())
        return;
    // An entry a delta left alone shows it already: the stock is taken from its row again.
    for (Product &p : _editProducts())
        if (const auto it = _uncounted.constFind(p.id); it != _uncounted.constEnd())
            p.stockQuantity = Product::fromText(p.text).stockQuantity - double(*it);
}

// Uses the keys that _applyMeta() reads, so the stored document can be applied again. The cursor
// and the time of the last sync are not in it: sync() compares two of these, and the times would
// make every answer look like a change.
QJsonObject CatalogService::_meta() const
{
    QJsonArray categories;
    for (const ProductCategory &c : _categories) {
        QJsonObject m;
        m.insert(u"id"_s, c.id);
        m.insert(u"name_ar"_s, c.name);
        m.insert(u"is_active"_s, c.isActive);
        m.insert(u"sort_order"_s, static_cast<qint64>(c.sortOrder));
        categories.append(m);
    }
    QJsonArray branches;
    for (const Branch &b : _branches) {
        QJsonObject m;
        m.insert(u"id"_s, b.id);
        m.insert(u"name"_s, b.name);
        branches.append(m);
    }
    QJsonArray specialists;
    for (const QJsonObject &s : _specialists)
        specialists.append(s);
    QJsonObject seller;
    seller.insert(u"name"_s, _seller.name);
    seller.insert(u"vat_number"_s, _seller.vatNumber);
    seller.insert(u"cr_number"_s, orNull(_seller.crNumber));
    seller.insert(u"address"_s, orNull(_seller.address));
    seller.insert(u"phone"_s, orNull(_seller.phone));
    seller.insert(u"logo_url"_s, orNull(_seller.logoUrl));

    QJsonObject doc;
    doc.insert(u"categories"_s, categories);
    doc.insert(u"branches"_s, branches);
    doc.insert(u"industry"_s, _industry);
    doc.insert(u"specialists"_s, specialists);
    doc.insert(u"seller"_s, seller);
    doc.insert(u"zatca"_s, _zatca);
    doc.insert(u"loyalty_required"_s, _loyaltyRequired);
    return doc;
}

// Gathers the dirty rows and the whole meta document into one change. The local db pointer keeps
// the database alive during the wait, even if a load() replaces _db meanwhile.
QCoro::Task<bool> CatalogService::_persist()
{
    const std::shared_ptr<CatalogDb> db = _db;
    if (!db)
        co_return false;
    CatalogDb::Change change;
    change.whole = _dirtyAll;
    // With _dirtyAll set it takes every held row and ignores the ids. Otherwise it takes the
    // marked ones, and an id no longer held goes out with empty bytes in place of a row.
    auto rowsOf = [&](const QSet<QString> &ids, auto &held, auto encode) {
        QList<CatalogDb::Row> rows;
        if (_dirtyAll) {
            rows.reserve(held.size());
            for (auto it = held.cbegin(); it != held.cend(); ++it)
                rows.append({it.key(), encode(it.value())});
            return rows;
        }
        for (const QString &id : ids) {
            const auto it = held.constFind(id);
            rows.append({id, it == held.cend() ? QByteArray() : encode(it.value())});
        }
        return rows;
    };
    // Product rows are held as text and go out unchanged; customers have to be encoded first.
    change.products = rowsOf(_dirtyProducts, _productRows, [](const QByteArray &t) { return t; });
    change.customers = rowsOf(_dirtyCustomers, _customerRows, [](const QJsonObject &m) { return jsonText(m); });
    QJsonObject meta = _meta();
    // Stored in UTC, while last_sync is local time without a zone. Both go in as null when
    // unknown, so the keys are always there.
    meta.insert(u"server_time"_s, _serverTime ? QJsonValue(_serverTime->toUTC().toString(Qt::ISODateWithMs))
                                              : QJsonValue(QJsonValue::Null));
    meta.insert(u"last_sync"_s, _lastSync ? QJsonValue(localStamp(*_lastSync)) : QJsonValue(QJsonValue::Null));
    change.meta = meta;
    // Cleared before the wait and not after it, so an edit made while the write runs marks its row
    // anew and goes out with the next one.
    _dirtyProducts.clear();
    _dirtyCustomers.clear();
    _dirtyAll = false;
    const QPointer<CatalogService> self(this);
    const bool ok = co_await db->write(std::move(change));
    // Not written: the next write takes every row, so none of these changes is left out for good.
    if (!ok && self && db == _db)
        _dirtyAll = true;
    co_return ok;
}
