#pragma once
// One card of the products list: name, barcode, VAT and stock chips, and the till's unit price.
#include "data/product.h"
#include "ui/card_paint.h"

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QStyledItemDelegate>
#include <optional>
#include <vector>

class QListView;

namespace ui {
class ProductFilterProxy;
}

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
    Layout _layout(const Product &p, int width, int row) const;
    // The height of the row of small items (0: none), the room the name has beside the price, and a card's
    // height from its parts: shared by the painting and the measuring.
    int _rowHeight(const Product &p) const;
    static int _textWidth(int width, int priceWidth);
    static int _cardHeight(int nameHeight, int rowHeight);

    QListView *_view;
    ui::WrappedHeights _names;
    // What a card's height is made of, whatever the width, with the hash of the row it was measured from,
    // for one theme font: a filter lays out the whole list again, and most rows have not changed since. By
    // the catalogue model's row first, read in the list's order; by product (the hash of its id) for a row
    // that moved.
    struct Measured {
        size_t row = 0;
        int nameAdvance = -1; // the name on one line; -1: not measured
        int priceWidth = 0;
        int rowHeight = 0;
        // The wrapped name's height at the last room it wrapped in.
        int wrapWidth = -1;
        int wrapHeight = 0;
    };
    Measured &_measured(const Product &p, int sourceRow) const;
    mutable std::vector<Measured> _bySourceRow;
    mutable QHash<size_t, Measured> _byProduct;
    mutable QFont _measuredFont;
    mutable double _measuredScale = 0;
    mutable QFont _nameFont;
    // The list's model when it is a filter over the catalogue model.
    mutable const QAbstractItemModel *_model = nullptr;
    mutable const ui::ProductFilterProxy *_proxy = nullptr;
    // Widths of the price texts by amount: a catalogue has far fewer prices than products, and measuring a
    // text shapes it. At most a few thousand, in the font they were measured in.
    int _priceWidth(const Product &p) const;
    mutable QHash<qint64, int> _priceWidths;
    mutable QFont _priceFont;
    // The barcode line's height, in the font it was measured in.
    mutable QFont _codeFont;
    mutable int _codeHeight = -1;
};
