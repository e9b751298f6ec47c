#include "ui/product_filter_proxy.h"

#include "core/background.h"
#include "ui/catalog_list_model.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrent>
#include <QThread>
#include <algorithm>
#include <numeric>

using namespace Qt::StringLiterals;

namespace ui {

namespace {

// Up to this many products to try, a filter runs where it is set.
constexpr std::size_t kFilterInline = 2000;
// A change of more rows than this in one notice is followed by filtering the whole list again.
constexpr std::size_t kRowByRow = 64;
// At most this many parts of a long list are tried at once.
constexpr int kParts = 4;
// A worker looks this often whether its filter is still the newest.
constexpr std::size_t kLookEvery = 256;

} // namespace

// One run of a filter: the list it runs over (shared with the model, never written) and the rows to try.
struct ProductFilterProxy::Pass {
    ProductList products;
    QList<ProductSearchKeys> keys;
    bool all = true;
    // When not all: the rows to try, in the order shown.
    std::vector<int> candidates;
    Matcher matcher;
    Order order;
    // On a worker: the run stops, its answer unused, once `latest` is no longer `generation`.
    std::shared_ptr<const std::atomic<quint64>> latest;
    quint64 generation = 0;
};

std::vector<int> ProductFilterProxy::_run(const Pass &pass)
{
    const std::size_t count = pass.all ? std::size_t(pass.products.size()) : pass.candidates.size();
    // The shown rows are in the shown order already.
    const auto filter = [&pass](std::size_t from, std::size_t to) {
        std::vector<int> out;
        for (std::size_t i = from; i < to; ++i) {
            if ((i - from) % kLookEvery == 0 && pass.latest && pass.latest->load(std::memory_order_relaxed) != pass.generation)
                return std::vector<int>();
            const int row = pass.all ? int(i) : pass.candidates[i];
            if (!pass.matcher || pass.matcher(pass.products[row], pass.keys[row]))
                out.push_back(row);
        }
        return out;
    };
    // A long list is tried in a few parts at once; the parts are joined in their order.
    const int parts = pass.matcher && count > kFilterInline ? std::clamp(QThread::idealThreadCount(), 1, kParts) : 1;
    const std::size_t step = (count + std::size_t(parts) - 1) / std::size_t(parts);
    std::vector<QFuture<std::vector<int>>> rest;
    for (int k = 1; k < parts; ++k)
        rest.push_back(QtConcurrent::run([&filter, k, step, count] {
            return filter(std::min(count, std::size_t(k) * step), std::min(count, std::size_t(k + 1) * step));
        }));
    std::vector<int> out = filter(0, std::min(count, step));
    for (QFuture<std::vector<int>> &part : rest) {
        const std::vector<int> rows = part.result();
        out.insert(out.end(), rows.begin(), rows.end());
    }
    if (pass.all && pass.order)
        std::stable_sort(out.begin(), out.end(),
                         [&](int a, int b) { return pass.order(pass.products[a], pass.products[b]); });
    return out;
}

ProductFilterProxy::ProductFilterProxy(CatalogListModel *source, QObject *parent)
    : QAbstractProxyModel(parent), _source(source)
{
    QAbstractProxyModel::setSourceModel(source);
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(source, &QAbstractItemModel::modelReset, this, &ProductFilterProxy::_onReset);
    connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] { beginResetModel(); });
    connect(source, &QAbstractItemModel::layoutChanged, this, &ProductFilterProxy::_onReset);
    connect(source, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { _onInserted(first, last); });
    connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &, int first, int last) { _onAboutToBeRemoved(first, last); });
    connect(source, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex &, int first, int last) { _onRemoved(first, last); });
    connect(source, &QAbstractItemModel::rowsAboutToBeMoved, this,
            [this](const QModelIndex &, int first, int last) { _onAboutToBeMoved(first, last); });
    connect(source, &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex &, int first, int last, const QModelIndex &, int to) { _onMoved(first, last, to); });
    connect(source, &QAbstractItemModel::dataChanged, this, &ProductFilterProxy::_onDataChanged);
    _rows.resize(std::size_t(source->rowCount()));
    for (std::size_t i = 0; i < _rows.size(); ++i)
        _rows[i] = int(i);
    _reindex();
}

void ProductFilterProxy::setMatcher(Matcher m, bool narrows)
{
    // Narrowing is transitive: a filter that narrows one still waiting to be shown narrows the shown one too.
    _narrowsShown = narrows && (settled() || _narrowsShown);
    _wanted = std::move(m);
    _want();
    _refilter();
}

void ProductFilterProxy::_want()
{
    ++_wantedGeneration;
    _latest->store(_wantedGeneration, std::memory_order_relaxed);
}

void ProductFilterProxy::setOrder(Order o)
{
    // Set once by a screen as it is built: the newest filter runs again in the new order, on a worker when
    // the list is long (sorting it costs as much as filtering it).
    _order = std::move(o);
    _narrowsShown = false;
    _want();
    _refilter();
}

ProductFilterProxy::Pass ProductFilterProxy::_pass(bool narrowed) const
{
    Pass pass;
    pass.products = _source->rows();
    pass.keys = _source->keyList();
    // Every row shown in the list's own order is the whole list: narrowing it copies none of its places
    // (the first key typed into an empty search).
    pass.all = !narrowed || (!_order && _rows.size() == std::size_t(_source->rowCount()));
    if (!pass.all)
        pass.candidates = _rows;
    pass.matcher = _wanted;
    pass.order = _order;
    return pass;
}

void ProductFilterProxy::_refilter()
{
    // A filter on a worker is looked at again when its answer comes (at once when it is outdated).
    if (settled() || _working)
        return;
    Pass pass = _pass(_narrowsShown);
    const quint64 generation = _wantedGeneration;
    const std::size_t tries = pass.all ? std::size_t(pass.products.size()) : pass.candidates.size();
    // Sorting a long list costs as much as filtering it.
    if ((!pass.matcher && (!pass.order || !pass.all)) || tries <= kFilterInline) {
        _show(_run(pass), generation);
        return;
    }
    _working = true;
    pass.latest = _latest;
    pass.generation = generation;
    const quint64 source = _sourceGeneration;
    _runRows = std::size_t(_source->rowCount());
    _followed = true;
    // The worker lets go of its share of the lists before it answers, so a change to them here later does
    // not copy them whole.
    QFuture<std::vector<int>> work = QtConcurrent::run([pass = std::move(pass)]() mutable {
        std::vector<int> rows = _run(pass);
        pass = {};
        return rows;
    });
    background::spawn(
        u"product filter"_s, this,
        [work]() -> QCoro::Task<std::vector<int>> { co_return co_await QFuture<std::vector<int>>(work); },
        [this, generation, source](std::vector<int> rows) {
            _working = false;
            // Only the newest filter is shown, over the list as it is now; else the newest one runs.
            std::optional<std::vector<int>> now;
            if (generation == _wantedGeneration)
                now = source == _sourceGeneration ? std::move(rows) : _caughtUp(std::move(rows));
            _followed = false;
            _changedSince = false;
            _nowOf = {};
            _retry = {};
            if (now)
                _show(std::move(*now), generation);
            _refilter();
        });
}

void ProductFilterProxy::_refilterAll()
{
    // A run under way takes these rows in when it answers.
    if (_working)
        return;
    _want();
    _narrowsShown = false;
    _refilter();
}

bool ProductFilterProxy::_following()
{
    if (!_followed)
        return false;
    // Every row is where the worker's copy has it until the list first changes: a run over a long list that
    // stays as it was (each keystroke's) lays out no maps of it here.
    if (!std::exchange(_changedSince, true)) {
        _nowOf.resize(_runRows);
        std::iota(_nowOf.begin(), _nowOf.end(), 0);
        _retry.assign(_runRows, 0);
    }
    return true;
}

std::optional<std::vector<int>> ProductFilterProxy::_caughtUp(std::vector<int> rows) const
{
    if (!_followed || !_changedSince)
        return std::nullopt;
    std::vector<int> tried;
    for (std::size_t row = 0; row < _retry.size(); ++row)
        if (_retry[row]) {
            if (tried.size() == kFilterInline)
                return std::nullopt;
            tried.push_back(int(row));
        }
    // The rows that did not change keep their order among themselves; the changed ones are tried and put in
    // their places.
    std::vector<int> kept;
    kept.reserve(rows.size());
    for (int row : rows) {
        const int now = _nowOf[std::size_t(row)];
        if (now >= 0 && !_retry[std::size_t(now)])
            kept.push_back(now);
    }
    std::vector<int> passed;
    for (int row : tried)
        if (!_wanted || _wanted(_source->product(row), _source->keys(row)))
            passed.push_back(row);
    const auto less = [this](int a, int b) { return _less(a, b); };
    std::sort(passed.begin(), passed.end(), less);
    std::vector<int> out;
    out.reserve(kept.size() + passed.size());
    std::merge(kept.begin(), kept.end(), passed.begin(), passed.end(), std::back_inserter(out), less);
    return out;
}

void ProductFilterProxy::_show(std::vector<int> rows, quint64 generation)
{
    _shown = _wanted;
    _shownGeneration = generation;
    _narrowsShown = false;
    if (rows != _rows) {
        beginResetModel();
        _rows = std::move(rows);
        _reindex();
        endResetModel();
    }
    emit filtered();
}

bool ProductFilterProxy::_accepts(int sourceRow) const
{
    return !_shown || _shown(_source->product(sourceRow), _source->keys(sourceRow));
}

bool ProductFilterProxy::_less(int a, int b) const
{
    if (_order) {
        const Product &pa = _source->product(a);
        const Product &pb = _source->product(b);
        if (_order(pa, pb))
            return true;
        if (_order(pb, pa))
            return false;
    }
    return a < b;
}

qsizetype ProductFilterProxy::_place(int sourceRow) const
{
    return std::lower_bound(_rows.begin(), _rows.end(), sourceRow, [this](int a, int b) { return _less(a, b); }) -
           _rows.begin();
}

void ProductFilterProxy::_insert(int sourceRow)
{
    const qsizetype at = _place(sourceRow);
    beginInsertRows({}, int(at), int(at));
    _rows.insert(_rows.begin() + at, sourceRow);
    _reindexFrom(at);
    endInsertRows();
}

void ProductFilterProxy::_remove(qsizetype at)
{
    beginRemoveRows({}, int(at), int(at));
    _placeOf[std::size_t(_rows[std::size_t(at)])] = -1;
    _rows.erase(_rows.begin() + at);
    _reindexFrom(at);
    endRemoveRows();
}

void ProductFilterProxy::_reindexFrom(qsizetype from)
{
    for (std::size_t i = std::size_t(from); i < _rows.size(); ++i)
        _placeOf[std::size_t(_rows[i])] = int(i);
}

void ProductFilterProxy::_emitChanged(std::vector<int> places)
{
    // As runs of places.
    std::sort(places.begin(), places.end());
    for (std::size_t i = 0; i < places.size();) {
        std::size_t j = i;
        while (j + 1 < places.size() && places[j + 1] == places[j] + 1)
            ++j;
        emit dataChanged(index(places[i], 0), index(places[j], 0));
        i = j + 1;
    }
}

void ProductFilterProxy::_reindex()
{
    _placeOf.assign(std::size_t(_source->rowCount()), -1);
    for (std::size_t i = 0; i < _rows.size(); ++i)
        if (std::size_t(_rows[i]) < _placeOf.size())
            _placeOf[std::size_t(_rows[i])] = int(i);
}

void ProductFilterProxy::_onReset()
{
    // Rows of a list that is gone: the filter runs again over the new one, here when it is short or cheap.
    _sourceChanged();
    _want();
    _followed = false;
    _narrowsShown = false;
    _rows.clear();
    const bool here = (!_wanted && !_order) || std::size_t(_source->rowCount()) <= kFilterInline;
    if (here) {
        _rows = _run(_pass(false));
        _shown = _wanted;
        _shownGeneration = _wantedGeneration;
    }
    _reindex();
    endResetModel();
    if (here)
        emit filtered();
    else
        _refilter();
}

void ProductFilterProxy::_onInserted(int first, int last)
{
    _sourceChanged();
    const int count = last - first + 1;
    if (_following()) {
        for (int &now : _nowOf)
            if (now >= first)
                now += count;
        _retry.insert(_retry.begin() + first, std::size_t(count), 1);
    }
    for (int &row : _rows)
        if (row >= first)
            row += count;
    _reindex();
    // Many rows are tried on a worker, with the rest of the list.
    if (std::size_t(count) > kRowByRow) {
        _refilterAll();
        return;
    }
    std::vector<int> accepted;
    for (int row = first; row <= last; ++row)
        if (_accepts(row))
            accepted.push_back(row);
    if (!_order) {
        // In the catalogue's order the new rows come in together.
        if (!accepted.empty()) {
            const qsizetype at = std::lower_bound(_rows.begin(), _rows.end(), first) - _rows.begin();
            beginInsertRows({}, int(at), int(at + qsizetype(accepted.size()) - 1));
            _rows.insert(_rows.begin() + at, accepted.begin(), accepted.end());
            _reindexFrom(at);
            endInsertRows();
        }
    } else {
        for (int row : accepted)
            _insert(row);
    }
}

void ProductFilterProxy::_onAboutToBeRemoved(int first, int last)
{
    _sourceChanged();
    // From the end, so that earlier places stay.
    for (qsizetype at = qsizetype(_rows.size()) - 1; at >= 0; --at) {
        if (_rows[at] < first || _rows[at] > last)
            continue;
        qsizetype from = at;
        while (from > 0 && _rows[from - 1] >= first && _rows[from - 1] <= last)
            --from;
        beginRemoveRows({}, int(from), int(at));
        for (qsizetype i = from; i <= at; ++i)
            _placeOf[std::size_t(_rows[std::size_t(i)])] = -1;
        _rows.erase(_rows.begin() + from, _rows.begin() + at + 1);
        _reindexFrom(from);
        endRemoveRows();
        at = from;
    }
}

void ProductFilterProxy::_onRemoved(int first, int last)
{
    const int count = last - first + 1;
    if (_following()) {
        for (int &now : _nowOf) {
            if (now > last)
                now -= count;
            else if (now >= first)
                now = -1;
        }
        _retry.erase(_retry.begin() + first, _retry.begin() + last + 1);
    }
    for (int &row : _rows)
        if (row > last)
            row -= count;
    _reindex();
}

void ProductFilterProxy::_onAboutToBeMoved(int first, int last)
{
    // The moved rows leave and come back where they pass, once they are in their new place.
    _onAboutToBeRemoved(first, last);
}

void ProductFilterProxy::_onMoved(int first, int last, int to)
{
    const int count = last - first + 1;
    const auto moved = [&](int row) {
        if (to < first && row >= to && row < first)
            return row + count;
        if (to > last + 1 && row > last && row < to)
            return row - count;
        return row;
    };
    const int start = to < first ? to : to - count;
    if (_following()) {
        // The moved rows are tried again in their new places; the others keep their order.
        for (int &now : _nowOf)
            now = now >= first && now <= last ? -1 : moved(now);
        std::vector<char> retry(_retry.size());
        for (std::size_t row = 0; row < _retry.size(); ++row)
            if (int(row) < first || int(row) > last)
                retry[std::size_t(moved(int(row)))] = _retry[row];
        std::fill(retry.begin() + start, retry.begin() + start + count, 1);
        _retry = std::move(retry);
    }
    for (int &row : _rows)
        row = moved(row);
    _reindex();
    std::vector<int> accepted;
    for (int row = start; row < start + count; ++row)
        if (_accepts(row))
            accepted.push_back(row);
    for (int row : accepted)
        _insert(row);
}

void ProductFilterProxy::_onDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight)
{
    _sourceChanged();
    if (_following())
        std::fill(_retry.begin() + topLeft.row(), _retry.begin() + bottomRight.row() + 1, 1);
    std::vector<int> leave, come, stay;
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        const bool was = _placeOf[std::size_t(row)] >= 0;
        const bool now = _accepts(row);
        if (was && now && _order) {
            // A lone row still in order between its neighbours stays; else it is placed again (rows changed
            // together may each be in order only against the others' old places).
            const qsizetype at = _placeOf[std::size_t(row)];
            const bool lone = topLeft.row() == bottomRight.row();
            const bool afterPrev = at == 0 || _less(_rows[at - 1], row);
            const bool beforeNext = at + 1 == qsizetype(_rows.size()) || _less(row, _rows[at + 1]);
            if (!lone || !afterPrev || !beforeNext) {
                leave.push_back(row);
                come.push_back(row);
                continue;
            }
        }
        if (was && now)
            stay.push_back(row);
        else if (was)
            leave.push_back(row);
        else if (now)
            come.push_back(row);
    }
    if (leave.size() + come.size() > kRowByRow) {
        // The shown rows that changed are repainted as they are; which rows pass is worked out on a worker.
        std::vector<int> places;
        for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
            if (_placeOf[std::size_t(row)] >= 0)
                places.push_back(_placeOf[std::size_t(row)]);
        _emitChanged(std::move(places));
        _refilterAll();
        return;
    }
    std::sort(leave.begin(), leave.end(), [this](int a, int b) { return _placeOf[a] > _placeOf[b]; });
    for (int row : leave)
        _remove(_placeOf[std::size_t(row)]);
    for (int row : come)
        _insert(row);
    std::vector<int> places;
    for (int row : stay)
        places.push_back(_placeOf[std::size_t(row)]);
    _emitChanged(std::move(places));
}

const Product &ProductFilterProxy::product(int row) const
{
    return _source->product(_rows[std::size_t(row)]);
}

QList<Product> ProductFilterProxy::products() const
{
    QList<Product> out;
    out.reserve(qsizetype(_rows.size()));
    for (int row : _rows)
        out << _source->product(row);
    return out;
}

int ProductFilterProxy::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_rows.size());
}

int ProductFilterProxy::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 1;
}

bool ProductFilterProxy::hasChildren(const QModelIndex &parent) const
{
    return !parent.isValid() && !_rows.empty();
}

QModelIndex ProductFilterProxy::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() || column != 0 || row < 0 || row >= int(_rows.size()))
        return {};
    return createIndex(row, column);
}

QModelIndex ProductFilterProxy::parent(const QModelIndex &) const
{
    return {};
}

QModelIndex ProductFilterProxy::mapToSource(const QModelIndex &proxyIndex) const
{
    if (!proxyIndex.isValid() || proxyIndex.model() != this || proxyIndex.row() >= int(_rows.size()))
        return {};
    return _source->index(_rows[std::size_t(proxyIndex.row())], 0);
}

QModelIndex ProductFilterProxy::mapFromSource(const QModelIndex &sourceIndex) const
{
    if (!sourceIndex.isValid() || std::size_t(sourceIndex.row()) >= _placeOf.size())
        return {};
    const int place = _placeOf[std::size_t(sourceIndex.row())];
    return place < 0 ? QModelIndex() : index(place, 0);
}

} // namespace ui
