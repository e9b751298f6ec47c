#pragma once
// Paints one product tile of the till's grid: frame, picture or initial, name, price and stock, the badge of
// its quantity in the cart, drawn smaller while it is the product added last.
#include "data/product.h"

#include <QStyledItemDelegate>

class ProductGrid;

// The stock as a tile shows it: a whole number without decimals, else one decimal.
QString tileQtyText(double stock);
// The picture placeholder's letter: the first character (a whole grapheme) of the trimmed name, "؟" when blank.
QString initialOf(const QString &name);

class ProductTileDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ProductTileDelegate(ProductGrid *grid);

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    ProductGrid *_grid;
};
