#pragma once
// The catalogue's active products as a list model, in catalogue order, for the product lists and the till's
// grid. It follows ProductCatalog::changed by rows: changed products are reported as changed, a run of
// products added, removed or moved as that run removed and inserted; only a list that changed wholesale
// is reset. A sale's stock (ProductCatalog::stockChanged) is taken into just its products' rows. For a long catalogue the comparison, the copies and the search keys are worked out on a worker
// and the rows follow a moment later.
#include "data/product_list.h"
#include "data/product_search.h"

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QStringList>
#include <optional>

class ProductCatalog;

namespace ui {

class CatalogListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { idRole = Qt::UserRole + 1, productRole };

    explicit CatalogListModel(const ProductCatalog &catalog, QObject *parent = nullptr);
    // The catalogue's one list model, which the screens' proxies share (a model holds its own copy of the list
    // and the search keys of every product): made with the first screen, it lives as long as the catalogue.
    static CatalogListModel *of(ProductCatalog &catalog);
    // The same, none before a screen has made it.
    static const CatalogListModel *find(const ProductCatalog &catalog);

    int rowCount(const QModelIndex &parent = {}) const override;
    // Display: the display name; idRole: the product id; productRole: the Product (const Product *), for
    // delegates, valid until the model changes.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    const Product &product(int row) const { return _rows[row]; }
    const ProductSearchKeys &keys(int row) const { return _keys[row]; }
    // The rows and their keys, for a worker to read a copy of (never write to one).
    const ProductList &rows() const { return _rows; }
    const QList<ProductSearchKeys> &keyList() const { return _keys; }
    // Whether the rows are of the catalogue's current list (false while a change is worked out).
    bool current() const;

signals:
    // The rows have caught up with the catalogue's list (after the row signals of the change).
    void followed();

private:
    struct Plan;
    static Plan _planOf(const ProductList &rows, const ProductList &next, quint64 revision);
    void _follow();
    void _apply(Plan plan);
    void _followStock(const QStringList &productIds);
    // The listed products' stock into their rows, which are of the catalogue's current list.
    void _takeStock(const QStringList &productIds);

    const ProductCatalog &_catalog;
    // The catalogue's list as of the last change followed, sharing its records: a change the catalogue makes
    // to its list since copies only the pointers.
    ProductList _rows;
    QList<ProductSearchKeys> _keys;
    // The catalogue's revision of the products the rows are of; none before the first fill.
    std::optional<quint64> _revision;
    bool _planning = false;
    // Products whose stock changed while the rows were of an older list: taken once they have caught up.
    QSet<QString> _lateStock;
};

// The product of an index of this model or of a proxy over it.
inline const Product &productAt(const QModelIndex &index)
{
    return *index.data(CatalogListModel::productRole).value<const Product *>();
}

} // namespace ui
