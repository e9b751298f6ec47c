#include "ui/product_filter_proxy.h"

#include "ui/catalog_list_model.h"

namespace ui {

ProductFilterProxy::ProductFilterProxy(CatalogListModel *source, QObject *parent)
    : QSortFilterProxyModel(parent), _source(source)
{
    setSourceModel(source);
    setDynamicSortFilter(true);
}

void ProductFilterProxy::setMatcher(Matcher m)
{
    _matcher = std::move(m);
    invalidateRowsFilter();
}

void ProductFilterProxy::setOrder(Order o)
{
    _order = std::move(o);
    if (_order)
        sort(0);
    else
        sort(-1);
    invalidate();
}

const Product &ProductFilterProxy::product(int row) const
{
    return _source->product(mapToSource(index(row, 0)).row());
}

QList<Product> ProductFilterProxy::products() const
{
    QList<Product> out;
    out.reserve(rowCount());
    for (int r = 0; r < rowCount(); ++r)
        out << product(r);
    return out;
}

bool ProductFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    return !_matcher || _matcher(_source->product(sourceRow), _source->keys(sourceRow));
}

bool ProductFilterProxy::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    if (!_order)
        return left.row() < right.row();
    return _order(_source->product(left.row()), _source->product(right.row()));
}

} // namespace ui
