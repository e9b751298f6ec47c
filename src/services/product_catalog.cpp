#include "services/product_catalog.h"

#include "core/background.h"
#include "core/api.h"
#include "core/heap.h"
#include "core/json_text.h"
#include "core/json_values.h"
#include "data/record_fields.h"

#include <QJsonArray>
#include <QPointer>
#include <QSet>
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

struct Incoming {
    Product product;
    QByteArray text;
};

// The texts of a list of rows, in the list's order.
QList<QByteArray> textsOf(const QJsonValue &list)
{
    QList<QByteArray> texts;
    for (const QJsonObject &row : objectsOf(list))
        texts.append(productText(row));
    return texts;
}

// The products of a list of rows with their texts (textsOf(list)), a row given twice as the last one.
QList<Incoming> productsOf(const QJsonValue &list, const QList<QByteArray> &texts)
{
    QList<Incoming> all;
    const QList<QJsonObject> rows = objectsOf(list);
    all.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        all.append({Product(rows[i], texts[i]), texts[i]});
    QSet<QString> seen;
    seen.reserve(all.size());
    QList<Incoming> out;
    out.reserve(all.size());
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (seen.contains(it->product.id))
            continue;
        seen.insert(it->product.id);
        out.append(std::move(*it));
    }
    return out;
}

// Whether two sets of rows hold the same rows.
bool sameRows(const QHash<QString, ProductRef> &a, const QHash<QString, ProductRef> &b)
{
    if (a.size() != b.size())
        return false;
    for (auto it = a.cbegin(); it != a.cend(); ++it) {
        const auto other = b.constFind(it.key());
        if (other == b.constEnd() || (*other)->rowHash != (*it)->rowHash)
            return false;
    }
    return true;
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
    heap::freeInBackground(std::exchange(_unwritten, {}));
    heap::freeInBackground(std::exchange(_writing, {}));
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
    listed.reserve(typed ? typed->size() : rows.size());
    if (typed) {
        for (Product &p : *typed) {
            if (!p.isActive)
                continue;
            ProductRef record = recordOf(std::move(p));
            h.rows.insert(record->id, record);
            listed.append(std::move(record));
        }
        typed.reset();
    }
    // A row's text is let go as soon as its product is read: it is on disk. A row is keyed by its product's
    // own id (always the row's, but in a damaged row): each id is held once, among the catalogue's blocks,
    // and the row's copy goes with the blocks the database read it into.
    for (auto &[id, text] : rows) {
        if (h.rows.contains(id))
            continue;
        ProductRef record = recordOf(Product::fromText(std::exchange(text, {})));
        h.rows.insert(record->id == id ? record->id : id, record);
        if (record->isActive)
            listed.append(std::move(record));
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
    QFuture<void> work = QtConcurrent::run(heap::cataloguePool(), [joined, held = _held, more]() mutable {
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

ProductCatalog::Replacement ProductCatalog::_replacementOf(const QJsonObject &answer, const QList<QByteArray> &texts,
                                                           const QHash<QString, ProductRef> &rows,
                                                           const ProductList &listed)
{
    // A full answer starts from nothing; a delta from the rows held, and the list entries of the rows it
    // leaves alone are kept as they are.
    const bool full = answer.value(u"full"_s) == QJsonValue(true);
    Replacement r;
    QList<Incoming> incoming = productsOf(answer.value(u"products"_s), texts);
    QList<ProductRef> list;
    if (full) {
        r.held.rows.reserve(incoming.size());
        r.changed.reserve(incoming.size());
        list.reserve(incoming.size());
        for (auto &[p, text] : incoming) {
            ProductRef record = recordOf(std::move(p));
            r.held.rows.insert(record->id, record);
            r.changed.insert(record->id, std::move(text));
            if (record->isActive)
                list.append(std::move(record));
        }
        r.any = !sameRows(r.held.rows, rows);
    } else {
        r.held.rows = rows;
        QSet<QString> replaced;
        QList<ProductRef> added;
        for (auto &[p, text] : incoming) {
            const auto held = r.held.rows.constFind(p.id);
            if (held != r.held.rows.constEnd() && (*held)->rowHash == p.rowHash)
                continue;
            replaced.insert(p.id);
            r.changed.insert(p.id, std::move(text));
            ProductRef record = recordOf(std::move(p));
            r.held.rows.insert(record->id, record);
            if (record->isActive)
                added.append(std::move(record));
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
                    r.changed.insert(it.key(), QByteArray());
                    it = r.held.rows.erase(it);
                }
            }
        }
        r.any = !replaced.isEmpty();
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
        // The rows' texts are made first, on a worker of another arena: they are held only until written, and
        // made among the products' own blocks, they would leave holes the heap cannot hand back once they go
        // (for a whole catalogue, about as much as its records).
        QFuture<QList<QByteArray>> making = QtConcurrent::run([answer] { return textsOf(answer.value(u"products"_s)); });
        const QList<QByteArray> texts = co_await making;
        if (!self || generation != _generation)
            co_return std::nullopt;
        std::optional<Replacement> replacement;
        for (int attempt = 0; attempt < 3; ++attempt) {
            const quint64 edits = _rowEdits;
            QFuture<Replacement> work = QtConcurrent::run(heap::cataloguePool(),
                [answer, texts, rows = _held.rows, listed = _held.products] { return _replacementOf(answer, texts, rows, listed); });
            Replacement built = co_await heap::taken(std::move(work));
            if (!self || generation != _generation)
                co_return std::nullopt;
            replacement = std::move(built);
            if (edits == _rowEdits)
                break;
        }
        any = replacement->any;
        if (full) {
            _dirtyAll = true;
            heap::freeInBackground(std::exchange(_unwritten, std::move(replacement->changed)));
        } else {
            _unwritten.insert(replacement->changed);
        }
        // The old rows and list are let go on a worker: freeing a whole catalogue takes a while.
        heap::freeInBackground(std::exchange(_held, std::move(replacement->held)));
        ++_productsRevision;
        _listLessUncounted();
    } else {
        // A small delta touches only its own rows and their list entries; a row is stored whole.
        for (const QJsonObject &row : objectsOf(answer.value(u"products"_s))) {
            QByteArray text = productText(row);
            Product p(row, text);
            const auto held = _held.rows.constFind(p.id);
            if (held != _held.rows.constEnd() && (*held)->rowHash == p.rowHash)
                continue;
            _put(std::move(p), std::move(text));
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

ProductCatalog::Pending ProductCatalog::pending()
{
    Writing w{++_tickets, std::exchange(_unwritten, {}), std::exchange(_dirtyAll, false),
              std::exchange(_categoriesDirty, false)};
    QList<CatalogDb::Rows> out;
    if (w.categories)
        out.append({CatalogDb::Table::productData, false, {{u"categories"_s, jsonText(_categoriesJson())}}});
    _writing.append(w);
    // The rows are listed on the database's worker from the texts held (shared, not copied): a whole
    // catalogue of them takes a while. A whole table leaves out the rows that went.
    return {[out = std::move(out), texts = std::move(w.texts), whole = w.whole]() mutable {
                CatalogDb::Rows products{CatalogDb::Table::products, whole, {}};
                products.rows.reserve(texts.size());
                for (auto it = texts.cbegin(); it != texts.cend(); ++it)
                    if (!whole || !it.value().isEmpty())
                        products.rows.append({it.key(), it.value()});
                out.append(std::move(products));
                return out;
            },
            w.ticket};
}

qsizetype ProductCatalog::_writingOf(quint64 ticket) const
{
    for (qsizetype i = 0; i < _writing.size(); ++i)
        if (_writing[i].ticket == ticket)
            return i;
    return -1;
}

void ProductCatalog::written(quint64 ticket)
{
    const qsizetype at = _writingOf(ticket);
    if (at < 0)
        return;
    // Let go on a worker: a whole catalogue's texts take a while to free.
    heap::freeInBackground(_writing.takeAt(at).texts);
}

void ProductCatalog::unwritten(quint64 ticket)
{
    const qsizetype at = _writingOf(ticket);
    if (at < 0)
        return;
    // Its rows go with the next write, under any changed since. A whole table written next must also hold
    // the rows of the writes started after it: they may not have been written yet either, and a whole table
    // without them would drop them.
    const Writing failed = _writing.takeAt(at);
    Texts again = failed.texts;
    if (failed.whole)
        for (qsizetype i = at; i < _writing.size(); ++i)
            again.insert(_writing[i].texts);
    again.insert(_unwritten);
    _unwritten = std::move(again);
    _dirtyAll = _dirtyAll || failed.whole;
    _categoriesDirty = _categoriesDirty || failed.categories;
}

QCoro::Task<> ProductCatalog::_persist()
{
    const std::shared_ptr<CatalogDb> db = _db;
    if (!db)
        co_return;
    const QPointer<ProductCatalog> self(this);
    Pending change = pending();
    QList<CatalogDb::Part> parts{std::move(change.part)};
    const bool ok = co_await db->write(std::move(parts));
    if (!self || db != _db)
        co_return;
    if (ok)
        written(change.ticket);
    else
        unwritten(change.ticket);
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
    return row == _held.rows.constEnd() ? -1 : _at(**row);
}

void ProductCatalog::_list(const ProductRef &p)
{
    if (!p->isActive)
        return;
    indexProduct(_held.byBarcode, _held.bySku, *p);
    QList<ProductRef> &list = _editProducts();
    const auto at = std::lower_bound(list.begin(), list.end(), *p, recordBefore);
    list.insert(at, _shown(p));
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

void ProductCatalog::_put(Product p, QByteArray text)
{
    ++_rowEdits;
    _unwritten.insert(p.id, std::move(text));
    const ProductRef record = recordOf(std::move(p));
    auto held = _held.rows.find(record->id);
    if (held == _held.rows.end()) {
        _held.rows.insert(record->id, record);
        _list(record);
        return;
    }
    const ProductRef old = std::exchange(*held, record);
    // The same place in the list and the same codes: the entry is replaced where it is.
    const bool samePlace = old->isActive && record->isActive && old->sortOrder == record->sortOrder &&
                           old->displayName == record->displayName &&
                           upperTrim(old->barcode) == upperTrim(record->barcode) && upperTrim(old->sku) == upperTrim(record->sku);
    if (const qsizetype at = samePlace ? _at(*old) : -1; at >= 0) {
        _editProducts()[at] = _shown(record);
        return;
    }
    _unlist(*old);
    _list(record);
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

QCoro::Task<std::optional<QJsonObject>> ProductCatalog::productRow(QString id)
{
    const auto parsed = [](const QByteArray &text) -> std::optional<QJsonObject> {
        const std::optional<QJsonValue> row = text.isEmpty() ? std::nullopt : parseJsonText(text);
        return row && row->isObject() ? std::optional(row->toObject()) : std::nullopt;
    };
    // Not written yet: the newest text held; else as the database has it.
    const auto held = [&]() -> std::optional<std::optional<QJsonObject>> {
        if (const auto it = _unwritten.constFind(id); it != _unwritten.constEnd())
            return parsed(*it);
        for (auto w = _writing.crbegin(); w != _writing.crend(); ++w)
            if (const auto it = w->texts.constFind(id); it != w->texts.constEnd())
                return parsed(*it);
        return std::nullopt;
    };
    if (const auto row = held())
        co_return *row;
    const std::shared_ptr<CatalogDb> db = _db;
    if (!db)
        co_return std::nullopt;
    const QPointer<ProductCatalog> self(this);
    const quint64 generation = _generation;
    const std::optional<QByteArray> stored = co_await db->readProduct(id);
    if (!self || generation != _generation)
        co_return std::nullopt;
    // Changed meanwhile: the held text is the newer.
    if (const auto row = held())
        co_return *row;
    co_return stored ? parsed(*stored) : std::nullopt;
}

QCoro::Task<> ProductCatalog::upsertProduct(QJsonObject row)
{
    const QString id = textOf(row.value(u"id"_s));
    const QPointer<ProductCatalog> self(this);
    const quint64 generation = _generation;
    // The answer of a write may carry only what it changed: it is merged into the stored row; merged into
    // nothing, the product would lose every other field on disk.
    QJsonObject merged = (co_await productRow(id)).value_or(QJsonObject());
    if (!self || generation != _generation)
        co_return;
    for (auto it = row.begin(); it != row.end(); ++it)
        merged.insert(it.key(), it.value());
    QByteArray text = productText(merged);
    Product p(merged, text);
    _put(std::move(p), std::move(text));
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
        if (const qsizetype at = _at(**row); at >= 0) {
            _held.products.records()[at] = _shown(*row);
            shown.append(t.key());
        }
    }
    if (!shown.isEmpty())
        emit stockChanged(shown);
}

ProductRef ProductCatalog::_shown(const ProductRef &stored) const
{
    const auto it = _uncounted.constFind(stored->id);
    if (it == _uncounted.constEnd())
        return stored;
    Product p = *stored;
    p.stockQuantity -= double(*it);
    return recordOf(std::move(p));
}

void ProductCatalog::_listLessUncounted()
{
    if (_uncounted.isEmpty())
        return;
    // Only the entries of the few products with uncounted stock, found by their place: the list itself is
    // left alone (and unshared) when none of them is listed. An entry a delta left alone shows it already:
    // the stock is taken from its row again.
    for (auto it = _uncounted.cbegin(); it != _uncounted.cend(); ++it) {
        const auto row = _held.rows.constFind(it.key());
        if (row == _held.rows.constEnd())
            continue;
        if (const qsizetype at = _at(**row); at >= 0)
            _editProducts()[at] = _shown(*row);
    }
}
