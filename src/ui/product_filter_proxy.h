#pragma once
// A view of the catalogue list model through one screen's filter, and optionally its own order.
#include "data/product.h"
#include "data/product_search.h"

#include <QSortFilterProxyModel>
#include <functional>

namespace ui {

class CatalogListModel;

class ProductFilterProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using Matcher = std::function<bool(const Product &, const ProductSearchKeys &)>;
    using Order = std::function<bool(const Product &, const Product &)>;

    explicit ProductFilterProxy(CatalogListModel *source, QObject *parent = nullptr);

    // Which products show; none set shows all. Filters again at once.
    void setMatcher(Matcher m);
    bool hasMatcher() const { return bool(_matcher); }
    // A strict order for the shown products; none keeps the catalogue's order.
    void setOrder(Order o);

    const Product &product(int row) const;
    // The products shown, in order.
    QList<Product> products() const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    CatalogListModel *_source;
    Matcher _matcher;
    Order _order;
};

} // namespace ui
