#include "services/product_catalog.h"

#include "core/background.h"
#include "core/api.h"
#include "core/heap.h"
#include "core/json_text.h"
#include "core/json_values.h"
#include "data/record_fields.h"

#include <QJsonArray>
#include <QPointer>
#include <QtConcurrent/QtConcurrent>
#include <QCoroFuture>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// A delta with more changed products than this rebuilds the list on a worker instead of row by row.
constexpr qsizetype kRowByRow = 500;

QString upperTrim(const std::optional<QString> &s)
{
    return s ? s->trimmed().toUpper() : QString();
}

bool productLess(const Product &a, const Product &b)
{
    if (a.sortOrder != b.sortOrder)
        return a.sortOrder < b.sortOrder;
    if (a.displayName != b.displayName)
        return a.displayName < b.displayName;
    return a.id < b.id; // the rows come from a hash: keep equal names in a fixed order
}

bool recordLess(const ProductRef &a, const ProductRef &b)
{
    return productLess(*a, *b);
}

bool recordBefore(const ProductRef &a, const Product &b)
{
    return productLess(*a, b);
}

void indexProduct(CodeIndex &byBarcode, CodeIndex &bySku, const Product &p)
{
    if (const QString b = upperTrim(p.barcode); !b.isEmpty())
        byBarcode.insert(b, p.id);
    if (const QString s = upperTrim(p.sku); !s.isEmpty())
        bySku.insert(s, p.id);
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
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        if (seen.contains(it->id))
            continue;
        seen.insert(it->id);
        out.append(*it);
    }
    return out;
}

} // namespace

ProductCatalog::ProductCatalog(QObject *parent) : QObject(parent) {}

void ProductCatalog::reset()
{
    ++_generation;
    // A whole catalogue is let go on a worker.
    heap::freeInBackground(std::exchange(_held, Held()));
    ++_productsRevision;
    _categories.clear();
    _db.reset();
    _dirty.clear();
    _dirtyAll = false;
    _categoriesDirty = false;
}

void ProductCatalog::_index(Held &h)
{
    QList<ProductRef> &list = h.products.records();
    std::sort(list.begin(), list.end(), recordLess);
    h.byBarcode.reserve(h.products.size());
    h.bySku.reserve(h.products.size());
    for (const Product &p : std::as_const(h.products))
        indexProduct(h.byBarcode, h.bySku, p);
}

ProductCatalog::Held ProductCatalog::heldOf(QList<CatalogDb::Row> rows, std::optional<QList<Product>> typed)
{
    Held h;
    h.rows.reserve(rows.size());
    QList<ProductRef> &listed = h.products.records();
    if (typed) {
        for (auto &[id, text] : rows)
            h.rows.insert(id, std::move(text));
        listed.reserve(typed->size());
        for (Product &p : *typed)
            if (p.isActive)
                listed.append(recordOf(std::move(p)));
        typed.reset();
    } else {
        listed.reserve(rows.size());
        for (auto &[id, text] : rows) {
            Product p = Product::fromText(text);
            h.rows.insert(id, std::move(text));
            if (p.isActive)
                listed.append(recordOf(std::move(p)));
        }
    }
    rows = {};
    _index(h);
    return h;
}

void ProductCatalog::adopt(std::shared_ptr<CatalogDb> db, Held held, const std::optional<QJsonObject> &data)
{
    _db = std::move(db);
    heap::freeInBackground(std::exchange(_held, std::move(held)));
    ++_productsRevision;
    _listLessUncounted();
    if (data)
        _applyCategories(*data);
    _categoriesDirty = false;
    emit changed();
}

ProductCatalog::Held ProductCatalog::_joined(Held held, Held more)
{
    more.products.records().removeIf([&](const ProductRef &p) { return held.rows.contains(p->id); });
    for (auto it = more.rows.cbegin(); it != more.rows.cend(); ++it)
        if (!held.rows.contains(it.key()))
            held.rows.insert(it.key(), it.value());
    for (const Product &p : std::as_const(more.products))
        indexProduct(held.byBarcode, held.bySku, p);
    // Both lists are sorted: merged into a new one, so a list a follower still shares is left as it is.
    const QList<ProductRef> &before = held.products.records();
    const QList<ProductRef> &added = more.products.records();
    QList<ProductRef> merged;
    merged.reserve(before.size() + added.size());
    std::merge(before.cbegin(), before.cend(), added.cbegin(), added.cend(), std::back_inserter(merged), recordLess);
    held.products = ProductList(std::move(merged));
    return held;
}

QCoro::Task<> ProductCatalog::append(Held more)
{
    const QPointer<ProductCatalog> self(this);
    const quint64 generation = _generation;
    // Joining a chunk to a long catalogue copies its rows and lookups: done on a worker from a snapshot of
    // the held ones. A local change made meanwhile would be lost by that: then the chunk joins the rows as
    // they are now, here. The worker hands its result over in a box of its own, and lets go of its share of
    // the snapshot first, so nothing of either is freed here.
    const quint64 edits = _rowEdits;
    const quint64 revision = _productsRevision;
    const auto joined = std::make_shared<std::optional<Held>>();
    QFuture<void> work = QtConcurrent::run([joined, held = _held, more]() mutable {
        *joined = _joined(std::exchange(held, {}), std::exchange(more, {}));
    });
    co_await work;
    if (!self || generation != _generation)
        co_return;
    if (edits == _rowEdits && revision == _productsRevision) {
        heap::freeInBackground(std::exchange(_held, std::move(**joined)));
        heap::freeInBackground(std::move(more));
        ++_productsRevision;
    } else {
        heap::freeInBackground(std::move(*joined));
        Held now = _joined(std::exchange(_held, {}), std::move(more));
        _held = std::move(now);
        ++_productsRevision;
    }
    _listLessUncounted();
    emit changed();
}

bool ProductCatalog::_applyCategories(const QJsonObject &m)
{
    const QJsonValue categories = m.value(u"categories"_s);
    if (!categories.isArray())
        return false;
    const QJsonValue before = _categoriesJson();
    QList<ProductCategory> list;
    for (const QJsonObject &row : objectsOf(categories)) {
        ProductCategory c(row);
        if (c.isActive)
            list.append(c);
    }
    std::stable_sort(list.begin(), list.end(),
                     [](const ProductCategory &a, const ProductCategory &b) { return a.sortOrder < b.sortOrder; });
    _categories = list;
    return _categoriesJson() != before;
}

QJsonValue ProductCatalog::_categoriesJson() const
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
    return categories;
}

ProductCatalog::Replacement ProductCatalog::_replacementOf(const QJsonObject &answer,
                                                           const QHash<QString, QByteArray> &rows,
                                                           const ProductList &listed)
{
    // A full answer starts from nothing; a delta from the rows held, and the list entries of the rows it
    // leaves alone are kept as they are.
    const bool full = answer.value(u"full"_s) == QJsonValue(true);
    Replacement r;
    QList<Product> incoming = productsOf(answer.value(u"products"_s));
    QList<ProductRef> list;
    if (full) {
        r.held.rows.reserve(incoming.size());
        list.reserve(incoming.size());
        for (Product &p : incoming) {
            r.held.rows.insert(p.id, p.text);
            if (p.isActive)
                list.append(recordOf(std::move(p)));
        }
        r.any = r.held.rows != rows;
    } else {
        r.held.rows = rows;
        QSet<QString> replaced;
        QList<ProductRef> added;
        for (Product &p : incoming) {
            const auto held = r.held.rows.constFind(p.id);
            if (held != r.held.rows.constEnd() && *held == p.text)
                continue;
            replaced.insert(p.id);
            r.held.rows.insert(p.id, p.text);
            if (p.isActive)
                added.append(recordOf(std::move(p)));
        }
        const QJsonValue ids = answer.value(u"product_ids"_s);
        if (ids.isArray()) {
            QSet<QString> keep;
            const QJsonArray all = ids.toArray();
            keep.reserve(all.size());
            for (const QJsonValue &id : all)
                keep.insert(textOf(id));
            for (auto it = r.held.rows.begin(); it != r.held.rows.end();) {
                if (keep.contains(it.key())) {
                    ++it;
                } else {
                    replaced.insert(it.key());
                    it = r.held.rows.erase(it);
                }
            }
        }
        r.any = !replaced.isEmpty();
        r.changed = replaced;
        list = listed.records();
        if (r.any)
            list.removeIf([&](const ProductRef &p) { return replaced.contains(p->id); });
        list.append(added);
    }
    r.held.products = ProductList(std::move(list));
    _index(r.held);
    return r;
}

QCoro::Task<std::optional<bool>> ProductCatalog::take(QJsonObject answer)
{
    const QPointer<ProductCatalog> self(this);
    const quint64 generation = _generation;
    bool any = false;
    const QJsonValue ids = answer.value(u"product_ids"_s);
    const bool full = answer.value(u"full"_s) == QJsonValue(true);
    if (full || ids.isArray() || answer.value(u"products"_s).toArray().size() > kRowByRow || _shared()) {
        // A whole catalogue, the removals of a delta, a large delta, or one that would copy the held rows
        // and lists here: the rows and list are built anew on a worker from a snapshot and take the place
        // of the held ones. A local change made meanwhile would be lost by that, so the work is done again
        // on a newer snapshot.
        std::optional<Replacement> replacement;
        for (int attempt = 0; attempt < 3; ++attempt) {
            const quint64 edits = _rowEdits;
            QFuture<Replacement> work = QtConcurrent::run(
                [answer, rows = _held.rows, listed = _held.products] { return _replacementOf(answer, rows, listed); });
            Replacement built = co_await work;
            if (!self || generation != _generation)
                co_return std::nullopt;
            replacement = std::move(built);
            if (edits == _rowEdits)
                break;
        }
        any = replacement->any;
        if (full)
            _dirtyAll = true;
        else
            _dirty.unite(replacement->changed);
        // The old rows and list are let go on a worker: freeing a whole catalogue takes a while.
        heap::freeInBackground(std::exchange(_held, std::move(replacement->held)));
        ++_productsRevision;
        _listLessUncounted();
    } else {
        // A small delta touches only its own rows and their list entries; a row is stored whole.
        for (const QJsonObject &row : objectsOf(answer.value(u"products"_s))) {
            Product p(row);
            const auto held = _held.rows.constFind(p.id);
            if (held != _held.rows.constEnd() && *held == p.text)
                continue;
            _put(std::move(p));
            any = true;
        }
    }
    if (_applyCategories(answer)) {
        _categoriesDirty = true;
        any = true;
    }
    if (const std::optional<QDateTime> t = instantOf(answer.value(u"server_time"_s)))
        emit stockFetched(*t);
    emit changed();
    co_return any;
}

CatalogDb::Part ProductCatalog::pending()
{
    QList<CatalogDb::Rows> out;
    if (std::exchange(_categoriesDirty, false))
        out.append({CatalogDb::Table::productData, false, {{u"categories"_s, jsonText(_categoriesJson())}}});
    if (!std::exchange(_dirtyAll, false)) {
        // A few rows: taken as they are (each is already its text).
        CatalogDb::Rows products{CatalogDb::Table::products, false, {}};
        for (const QString &id : std::exchange(_dirty, {}))
            products.rows.append({id, _held.rows.value(id)});
        out.append(std::move(products));
        return [out = std::move(out)] { return out; };
    }
    // Every row: the table is listed on the database's worker from the rows as they stand (shared, not copied).
    _dirty.clear();
    return [out = std::move(out), rows = _held.rows]() mutable {
        CatalogDb::Rows products{CatalogDb::Table::products, true, {}};
        products.rows.reserve(rows.size());
        for (auto it = rows.cbegin(); it != rows.cend(); ++it)
            products.rows.append({it.key(), it.value()});
        out.append(std::move(products));
        return out;
    };
}

QCoro::Task<> ProductCatalog::_persist()
{
    const std::shared_ptr<CatalogDb> db = _db;
    if (!db)
        co_return;
    const QPointer<ProductCatalog> self(this);
    const bool whole = _dirtyAll;
    const bool categories = _categoriesDirty;
    const QSet<QString> ids = _dirty;
    QList<CatalogDb::Part> parts{pending()};
    const bool ok = co_await db->write(std::move(parts));
    if (ok || !self || db != _db)
        co_return;
    // Not written: these rows go with the next write. Only a write that took every row is taken whole
    // again: the rows held may be only the first of a long stored catalogue still listing, and the table
    // written whole from them would lose the rest.
    if (whole) {
        unwritten();
        co_return;
    }
    _dirty.unite(ids);
    _categoriesDirty = _categoriesDirty || categories;
}

bool ProductCatalog::_shared() const
{
    // An empty one costs nothing to copy (and counts as shared before its first entry).
    const auto shared = [](const auto &c) { return !c.isEmpty() && !c.isDetached(); };
    return shared(_held.rows) || shared(_held.products.records()) || _held.byBarcode.shared() || _held.bySku.shared();
}

qsizetype ProductCatalog::_at(const Product &p) const
{
    const QList<ProductRef> &list = _held.products.records();
    const auto it = std::lower_bound(list.cbegin(), list.cend(), p, recordBefore);
    return it != list.cend() && (*it)->id == p.id ? it - list.cbegin() : -1;
}

qsizetype ProductCatalog::_at(const QString &id) const
{
    const auto row = _held.rows.constFind(id);
    return row == _held.rows.constEnd() ? -1 : _at(Product::fromText(*row));
}

void ProductCatalog::_list(Product p)
{
    if (!p.isActive)
        return;
    indexProduct(_held.byBarcode, _held.bySku, p);
    QList<ProductRef> &list = _editProducts();
    const auto at = std::lower_bound(list.begin(), list.end(), p, recordBefore);
    list.insert(at, recordOf(_lessUncounted(std::move(p))));
}

void ProductCatalog::_unlist(const Product &p)
{
    const qsizetype at = _at(p);
    if (at < 0)
        return;
    if (const QString b = upperTrim(p.barcode); !b.isEmpty())
        _held.byBarcode.remove(b, p.id);
    if (const QString s = upperTrim(p.sku); !s.isEmpty())
        _held.bySku.remove(s, p.id);
    _editProducts().removeAt(at);
}

void ProductCatalog::_put(Product p)
{
    ++_rowEdits;
    _dirty.insert(p.id);
    auto held = _held.rows.find(p.id);
    if (held != _held.rows.end()) {
        const Product old = Product::fromText(*held);
        *held = p.text;
        // The same place in the list and the same codes: the entry is replaced where it is.
        const bool samePlace = old.isActive && p.isActive && old.sortOrder == p.sortOrder &&
                               old.displayName == p.displayName && upperTrim(old.barcode) == upperTrim(p.barcode) &&
                               upperTrim(old.sku) == upperTrim(p.sku);
        if (const qsizetype at = samePlace ? _at(old) : -1; at >= 0) {
            _editProducts()[at] = recordOf(_lessUncounted(std::move(p)));
            return;
        }
        _unlist(old);
    } else {
        _held.rows.insert(p.id, p.text);
    }
    _list(std::move(p));
}

std::optional<Product> ProductCatalog::_firstOf(const CodeIndex &index, const QString &code) const
{
    qsizetype first = -1;
    for (const QString &id : index.idsOf(code))
        if (const qsizetype at = _at(id); at >= 0 && (first < 0 || at < first))
            first = at;
    if (first < 0)
        return std::nullopt;
    return _held.products.at(first);
}

std::optional<Product> ProductCatalog::byBarcode(const QString &code) const
{
    const QString c = code.trimmed().toUpper();
    if (c.isEmpty())
        return std::nullopt;
    if (auto p = _firstOf(_held.byBarcode, c))
        return p;
    return _firstOf(_held.bySku, c);
}

QJsonObject ProductCatalog::productRow(const QString &id) const
{
    const auto held = _held.rows.constFind(id);
    if (held == _held.rows.constEnd())
        return {};
    const std::optional<QJsonValue> row = parseJsonText(*held);
    return row ? row->toObject() : QJsonObject();
}

QCoro::Task<> ProductCatalog::upsertProduct(QJsonObject row)
{
    const QString id = textOf(row.value(u"id"_s));
    // The answer of a write may carry only what it changed: it is merged into the stored row. One not
    // held yet (a long catalogue still coming in) is read from the database first; merged into nothing,
    // the product would lose every other field on disk.
    QJsonObject merged = productRow(id);
    if (!_held.rows.contains(id) && _db) {
        const QPointer<ProductCatalog> self(this);
        const quint64 generation = _generation;
        const std::optional<QByteArray> stored = co_await _db->readProduct(id);
        if (!self || generation != _generation)
            co_return;
        // Its chunk may have come in meanwhile: the held row is the newer.
        if (_held.rows.contains(id))
            merged = productRow(id);
        else if (const std::optional<QJsonValue> v = stored ? parseJsonText(*stored) : std::nullopt; v && v->isObject())
            merged = v->toObject();
    }
    for (auto it = row.begin(); it != row.end(); ++it)
        merged.insert(it.key(), it.value());
    _put(Product(merged));
    emit changed();
    co_await _persist();
}

void ProductCatalog::setUncountedStock(const QHash<QString, qint64> &totals)
{
    QStringList shown;
    for (auto t = totals.cbegin(); t != totals.cend(); ++t) {
        if (_uncounted.value(t.key()) == t.value())
            continue;
        if (t.value() == 0)
            _uncounted.remove(t.key());
        else
            _uncounted.insert(t.key(), t.value());
        const auto row = _held.rows.constFind(t.key());
        if (row == _held.rows.constEnd())
            continue;
        // The stock is no part of the list order or the lookups: the entry is replaced where it is, and the
        // list counts as the same one.
        Product p = _lessUncounted(Product::fromText(*row));
        if (const qsizetype at = _at(p); at >= 0) {
            _held.products.records()[at] = recordOf(std::move(p));
            shown.append(t.key());
        }
    }
    if (!shown.isEmpty())
        emit stockChanged(shown);
}

Product ProductCatalog::_lessUncounted(Product p) const
{
    if (const auto it = _uncounted.constFind(p.id); it != _uncounted.constEnd())
        p.stockQuantity -= double(*it);
    return p;
}

void ProductCatalog::_listLessUncounted()
{
    if (_uncounted.isEmpty())
        return;
    // An entry a delta left alone shows it already: the stock is taken from its row again.
    for (ProductRef &p : _editProducts())
        if (const auto it = _uncounted.constFind(p->id); it != _uncounted.constEnd()) {
            Product shown = *p;
            shown.stockQuantity = Product::fromText(p->text).stockQuantity - double(*it);
            p = recordOf(std::move(shown));
        }
}
