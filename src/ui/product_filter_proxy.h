#pragma once
// A view of the catalogue list model through one screen's filter, and optionally its own order. It keeps the
// source rows it shows and follows the catalogue by rows. A new filter over a long list, and a change of many
// rows, run on a worker: the shown rows stay until its answer comes, a run whose filter is no longer the
// newest stops, and an answer about a list that changed meanwhile is brought up to date by trying again only
// the rows that changed. A filter that narrows the one before tries only the products that one showed.
#include "data/product.h"
#include "data/product_search.h"

#include <QAbstractProxyModel>
#include <QList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ui {

class CatalogListModel;

class ProductFilterProxy : public QAbstractProxyModel {
    Q_OBJECT
public:
    // Called on a worker for a long list: it must read only the product, the keys and its own copies.
    using Matcher = std::function<bool(const Product &, const ProductSearchKeys &)>;
    using Order = std::function<bool(const Product &, const Product &)>;

    explicit ProductFilterProxy(CatalogListModel *source, QObject *parent = nullptr);

    // Which products show; none set shows all. `narrows`: the new filter passes no product that the one set
    // before did not.
    void setMatcher(Matcher m, bool narrows = false);
    // A strict order for the shown products; none keeps the catalogue's order.
    void setOrder(Order o);
    // Whether the shown rows are of the newest filter (false while a worker filters).
    bool settled() const { return _shownGeneration == _wantedGeneration; }

    const Product &product(int row) const;
    // The catalogue model's row that a shown row is, and that model: a delegate measuring every row of a
    // long list reads its product there, without a variant per row.
    int sourceRow(int row) const { return _rows[std::size_t(row)]; }
    const CatalogListModel &catalogModel() const { return *_source; }
    // The products shown, in order.
    QList<Product> products() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    QModelIndex mapToSource(const QModelIndex &proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex &sourceIndex) const override;

signals:
    // The shown rows are of the newest filter again (after the model's own signals).
    void filtered();

private:
    struct Pass;
    static std::vector<int> _run(const Pass &pass);
    Pass _pass(bool narrowed) const;
    // A new filter is wanted: a worker's run of an older one stops.
    void _want();
    void _refilter();
    // The newest filter over the whole list again, on a worker when it is long: many rows changed at once.
    void _refilterAll();
    // A worker's answer about the list as it was, brought to the list as it is; none when too much changed.
    std::optional<std::vector<int>> _caughtUp(std::vector<int> rows) const;
    void _show(std::vector<int> rows, quint64 generation);
    bool _accepts(int sourceRow) const;
    bool _less(int a, int b) const;
    qsizetype _place(int sourceRow) const;
    void _insert(int sourceRow);
    void _remove(qsizetype at);
    void _reindex();
    // The places of the shown rows from `from` on, after rows came or went there.
    void _reindexFrom(qsizetype from);
    void _emitChanged(std::vector<int> places);
    void _sourceChanged() { ++_sourceGeneration; }
    // Whether a worker's run is followed; the first change of the list while it runs starts the maps below.
    bool _following();

    void _onReset();
    void _onInserted(int first, int last);
    void _onAboutToBeRemoved(int first, int last);
    void _onRemoved(int first, int last);
    void _onAboutToBeMoved(int first, int last);
    void _onMoved(int first, int last, int to);
    void _onDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight);

    CatalogListModel *_source;
    // The filter the rows are of, and the newest one set.
    Matcher _shown;
    Matcher _wanted;
    Order _order;
    // Source rows in the order shown, and each source row's place among them (-1: not shown).
    std::vector<int> _rows;
    std::vector<int> _placeOf;
    quint64 _shownGeneration = 0;
    quint64 _wantedGeneration = 0;
    // Counts every change of the source, so that a worker's answer about an older list is not shown.
    quint64 _sourceGeneration = 0;
    // The generation a worker's run is to stop at once the newest filter differs (read by the worker).
    std::shared_ptr<std::atomic<quint64>> _latest = std::make_shared<std::atomic<quint64>>(0);
    // The newest filter narrows the shown one, so only the shown rows need trying.
    bool _narrowsShown = false;
    bool _working = false;
    // While a worker runs: how many rows its copy of the list has; once the list has changed, where each of
    // them is now (-1: gone or to be tried again) and which rows of the list as it is now came or changed
    // since. Lost with a reset.
    std::size_t _runRows = 0;
    std::vector<int> _nowOf;
    std::vector<char> _retry;
    bool _followed = false;
    bool _changedSince = false;
};

} // namespace ui
