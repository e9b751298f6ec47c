#include "ui/catalog_list_model.h"

#include "core/background.h"
#include "core/heap.h"
#include "services/product_catalog.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrent>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace ui {

namespace {

// Up to this many rows (before and after together) a change is worked out where it is noticed.
constexpr qsizetype kPlanInline = 2000;
// Up to this many records of the rows held that the catalogue's list holds others of are let go here.
constexpr qsizetype kFreeInline = 256;

// The listed stock is the row's less what the device's sales took that it does not count yet, so it may
// change while the row stays the same.
bool sameRow(const ProductRef &a, const ProductRef &b)
{
    return a == b || (a->rowHash == b->rowHash && a->stockQuantity == b->stockQuantity && a->id == b->id);
}

} // namespace

// What turns the rows into the catalogue's list, worked out from the two lists alone.
struct CatalogListModel::Plan {
    enum class Kind { reset, move, edit };
    // A row changed where it stands (its index in the list once the change is made).
    struct Change {
        qsizetype row;
        ProductRef product;
        ProductSearchKeys keys;
    };
    quint64 revision = 0;
    Kind kind = Kind::edit;
    // reset: the whole new list with its keys; edit: the run that comes in at head.
    QList<ProductRef> rows;
    QList<ProductSearchKeys> keys;
    // move: the one row that moves.
    qsizetype from = -1;
    qsizetype to = -1;
    // edit: the run of rows that goes at head.
    qsizetype head = 0;
    qsizetype removed = 0;
    // Rows changed in place before the runs change (move: after the move), and after.
    QList<Change> before;
    QList<Change> after;
    // The catalogue's list the plan leads to, held once the plan is applied: rows equal to the held ones may
    // be other records of them (a full sync or a load reads every row anew), which would otherwise stay
    // beside the catalogue's.
    ProductList next;
    // Whether many of the rows held are other records than the catalogue's: let go on a worker.
    bool othersHeld = false;
};

CatalogListModel::Plan CatalogListModel::_planOf(const ProductList &rows, const ProductList &next, quint64 revision)
{
    Plan plan;
    plan.revision = revision;
    plan.next = next;
    const QList<ProductRef> &was = rows.records();
    const QList<ProductRef> &now = next.records();
    qsizetype others = 0;
    const auto change = [&](QList<Plan::Change> &into, qsizetype at, qsizetype old) {
        others += was[old] != now[at];
        if (!sameRow(was[old], now[at]))
            into.append({at, now[at], ProductSearchKeys(next[at])});
    };
    // The runs of the same ids at both ends; between them, the old rows go and the new ones come.
    const qsizetype oldSize = rows.size();
    const qsizetype newSize = next.size();
    qsizetype head = 0;
    while (head < oldSize && head < newSize && rows[head].id == next[head].id)
        ++head;
    qsizetype tail = 0;
    while (tail < oldSize - head && tail < newSize - head && rows[oldSize - 1 - tail].id == next[newSize - 1 - tail].id)
        ++tail;
    const qsizetype removed = oldSize - head - tail;
    const qsizetype inserted = newSize - head - tail;

    // One product moved (its sort order or name changed): a move, however far.
    if (removed == inserted && removed > 1) {
        const qsizetype first = head;
        const qsizetype last = head + removed - 1;
        const auto sameRun = [&](qsizetype oldFrom, qsizetype newFrom, qsizetype count) {
            for (qsizetype i = 0; i < count; ++i)
                if (rows[oldFrom + i].id != next[newFrom + i].id)
                    return false;
            return true;
        };
        const qsizetype count = last - first;
        if (rows[first].id == next[last].id && sameRun(first + 1, first, count)) {
            plan.from = first; // moved down to the end of the run
            plan.to = last;
        } else if (rows[last].id == next[first].id && sameRun(first, first + 1, count)) {
            plan.from = last; // moved up to the start of the run
            plan.to = first;
        }
        if (plan.from >= 0) {
            plan.kind = Plan::Kind::move;
            // Where each row of the new list stood before the move.
            for (qsizetype i = 0; i < newSize; ++i) {
                qsizetype old = i;
                if (i >= first && i <= last) {
                    if (i == plan.to)
                        old = plan.from;
                    else
                        old = plan.from < plan.to ? i + 1 : i - 1;
                }
                change(plan.before, i, old);
            }
            plan.othersHeld = others > kFreeInline;
            return plan;
        }
    }
    // Replacing most of the list row by row costs the views more than one reset; an empty model is filled
    // whole.
    if (newSize > 0 && (oldSize == 0 || 2 * std::max(removed, inserted) > std::max(oldSize, newSize))) {
        plan.kind = Plan::Kind::reset;
        plan.rows = now;
        plan.keys.reserve(newSize);
        for (const Product &p : next)
            plan.keys.append(ProductSearchKeys(p));
        return plan;
    }
    plan.head = head;
    plan.removed = removed;
    for (qsizetype i = 0; i < head; ++i)
        change(plan.before, i, i);
    plan.rows.reserve(inserted);
    plan.keys.reserve(inserted);
    for (qsizetype i = head; i < head + inserted; ++i) {
        plan.rows.append(now[i]);
        plan.keys.append(ProductSearchKeys(next[i]));
    }
    for (qsizetype i = newSize - tail; i < newSize; ++i)
        change(plan.after, i, i - newSize + oldSize);
    plan.othersHeld = others > kFreeInline;
    return plan;
}

CatalogListModel::CatalogListModel(const ProductCatalog &catalog, QObject *parent)
    : QAbstractListModel(parent), _catalog(catalog)
{
    connect(&catalog, &ProductCatalog::changed, this, &CatalogListModel::_follow);
    connect(&catalog, &ProductCatalog::stockChanged, this, &CatalogListModel::_followStock);
    _follow();
}

CatalogListModel *CatalogListModel::of(ProductCatalog &catalog)
{
    if (auto *held = catalog.findChild<CatalogListModel *>(QString(), Qt::FindDirectChildrenOnly))
        return held;
    return new CatalogListModel(catalog, &catalog);
}

const CatalogListModel *CatalogListModel::find(const ProductCatalog &catalog)
{
    return catalog.findChild<const CatalogListModel *>(QString(), Qt::FindDirectChildrenOnly);
}

int CatalogListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant CatalogListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _rows.size())
        return {};
    const Product &p = _rows[index.row()];
    if (role == Qt::DisplayRole)
        return p.displayName;
    if (role == idRole)
        return p.id;
    if (role == productRole)
        return QVariant::fromValue(&p);
    return {};
}

bool CatalogListModel::current() const
{
    return !_planning && _revision == _catalog.productsRevision();
}

void CatalogListModel::_follow()
{
    // A notice that left the list alone (a sync with no product changes, customers, business data), or one
    // that a plan under way will look at once it is applied.
    const quint64 revision = _catalog.productsRevision();
    if (_planning || _revision == revision)
        return;
    const ProductList &next = _catalog.products();
    if (_rows.size() + next.size() <= kPlanInline) {
        _apply(_planOf(_rows, next, revision));
        return;
    }
    _planning = true;
    // The worker makes the list the plan leads to one of the model's own, and lets go of its shares of both
    // lists before it hands the plan over: rows left sharing a list would have it copied whole on this thread
    // at its first change, the first sale's stock written into the catalogue's.
    QFuture<Plan> work = QtConcurrent::run(heap::cataloguePool(), [rows = _rows, next = ProductList(next), revision]() mutable {
        Plan plan = _planOf(rows, next, revision);
        plan.next.records().detach();
        rows = {};
        next = {};
        return plan;
    });
    background::spawn(
        u"product list"_s, this, [work]() -> QCoro::Task<Plan> { co_return co_await QFuture<Plan>(work); },
        [this](Plan plan) {
            _planning = false;
            _apply(std::move(plan));
            // The catalogue changed again while the plan was worked out.
            _follow();
        });
}

void CatalogListModel::_followStock(const QStringList &productIds)
{
    if (!current()) {
        for (const QString &id : productIds)
            _lateStock.insert(id);
        return;
    }
    _takeStock(productIds);
}

void CatalogListModel::_takeStock(const QStringList &productIds)
{
    // The stock is no part of the order or the search keys: each row is replaced where it stands.
    const QList<ProductRef> &listed = _catalog.products().records();
    for (const QString &id : productIds) {
        const qsizetype at = _catalog.listedAt(id);
        if (at < 0 || at >= _rows.size())
            continue;
        _rows.records()[at] = listed.at(at);
        emit dataChanged(index(int(at)), index(int(at)));
    }
}

void CatalogListModel::_apply(Plan plan)
{
    const auto changeRows = [this](QList<Plan::Change> &changes) {
        qsizetype start = -1;
        qsizetype end = -1;
        for (Plan::Change &c : changes) {
            if (start >= 0 && c.row != end + 1) {
                emit dataChanged(index(int(start)), index(int(end)));
                start = -1;
            }
            _rows.records()[c.row] = std::move(c.product);
            _keys[c.row] = std::move(c.keys);
            if (start < 0)
                start = c.row;
            end = c.row;
        }
        if (start >= 0)
            emit dataChanged(index(int(start)), index(int(end)));
    };
    switch (plan.kind) {
    case Plan::Kind::reset: {
        beginResetModel();
        // The old rows of a whole catalogue are let go on a worker: freeing them takes a while.
        auto old = std::make_tuple(std::exchange(_rows, ProductList(std::move(plan.rows))),
                                   std::exchange(_keys, std::move(plan.keys)));
        endResetModel();
        heap::freeInBackground(std::move(old));
        break;
    }
    case Plan::Kind::move:
        beginMoveRows({}, int(plan.from), int(plan.from), {}, int(plan.to > plan.from ? plan.to + 1 : plan.to));
        _rows.records().move(plan.from, plan.to);
        _keys.move(plan.from, plan.to);
        endMoveRows();
        changeRows(plan.before);
        break;
    case Plan::Kind::edit:
        changeRows(plan.before);
        if (plan.removed > 0) {
            beginRemoveRows({}, int(plan.head), int(plan.head + plan.removed - 1));
            _rows.records().remove(plan.head, plan.removed);
            _keys.remove(plan.head, plan.removed);
            endRemoveRows();
        }
        if (const qsizetype inserted = plan.rows.size(); inserted > 0) {
            beginInsertRows({}, int(plan.head), int(plan.head + inserted - 1));
            QList<ProductRef> &rows = _rows.records();
            rows.insert(plan.head, inserted, ProductRef());
            _keys.insert(plan.head, inserted, ProductSearchKeys());
            for (qsizetype i = 0; i < inserted; ++i) {
                rows[plan.head + i] = std::move(plan.rows[i]);
                _keys[plan.head + i] = std::move(plan.keys[i]);
            }
            endInsertRows();
        }
        changeRows(plan.after);
        break;
    }
    // The rows are the catalogue's list now: its records are held instead of equal ones, whose last holder
    // the model may be.
    if (plan.othersHeld)
        heap::freeInBackground(std::exchange(_rows, std::move(plan.next)));
    else
        _rows = std::move(plan.next);
    _revision = plan.revision;
    if (!current())
        return;
    if (!_lateStock.isEmpty())
        _takeStock(std::exchange(_lateStock, {}).values());
    emit followed();
}

} // namespace ui
