#pragma once
// One card of the products list: name, barcode, VAT and stock chips, and the till's unit price.
#include "data/product.h"
#include "ui/card_paint.h"

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QStyledItemDelegate>
#include <optional>

class QListView;

// What a product's card shows.
struct ProductCardContent {
    QString name;
    std::optional<QString> barcode;  // when not empty
    std::optional<QString> vatLabel; // off the standard rate only
    std::optional<QString> stock;    // tracked products only: "مخزون " + the stock
    QColor stockColor;               // green above the minimum, else red
    QString price;                   // the till's gross unit price with the riyal sign, or "بدون سعر"
    bool priced = true;              // false when the stored price is not a usable amount

    static ProductCardContent of(const Product &p);
};

class ProductCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ProductCardDelegate(QListView *view);

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    struct Layout;
    Layout _layout(const ProductCardContent &c, int width, int row) const;

    QListView *_view;
    ui::WrappedHeights _names;
    // Card heights by product (the hash of its id), with the hash of the row they were measured from, for
    // one width and font: a filter lays out the whole list again, and most rows have not changed since.
    struct Measured {
        size_t row = 0;
        int height = 0;
    };
    mutable QHash<size_t, Measured> _heights;
    mutable int _heightsWidth = -1;
    mutable QFont _heightsFont;
    // Widths of the price texts: a catalogue has far fewer prices than products, and measuring a text shapes
    // it. At most a few thousand, in the font they were measured in.
    int _priceWidth(const QString &price) const;
    mutable QHash<QString, int> _priceWidths;
    mutable QFont _priceFont;
    // The barcode line's height, in the font it was measured in.
    mutable QFont _codeFont;
    mutable int _codeHeight = -1;
};
