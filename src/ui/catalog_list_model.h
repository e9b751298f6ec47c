#pragma once
// The catalogue's active products as a list model, in catalogue order, for the product lists and the till's
// grid. It follows CatalogService::changed by rows: changed products are reported as changed, a run of
// products added, removed or moved as that run removed and inserted; only a list that changed wholesale
// is reset.
#include "data/product.h"
#include "data/product_search.h"

#include <QAbstractListModel>
#include <QList>

class CatalogService;

namespace ui {

class CatalogListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { idRole = Qt::UserRole + 1, productRole };

    explicit CatalogListModel(const CatalogService &catalog, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    // Display: the display name; idRole: the product id; productRole: the Product (const Product *), for
    // delegates, valid until the model changes.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    const Product &product(int row) const { return _rows[row]; }
    const ProductSearchKeys &keys(int row) const { return _keys[row]; }

private:
    void _follow();
    void _resetTo(const QList<Product> &next);
    // Reports rows first..last becoming next's as one row moved within them; false when they differ otherwise.
    bool _moveOne(const QList<Product> &next, qsizetype first, qsizetype last);

    const CatalogService &_catalog;
    QList<Product> _rows;
    QList<ProductSearchKeys> _keys;
};

// The product of an index of this model or of a proxy over it.
inline const Product &productAt(const QModelIndex &index)
{
    return *index.data(CatalogListModel::productRole).value<const Product *>();
}

} // namespace ui
