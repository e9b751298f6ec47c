#pragma once
// Paints one product tile of the till's grid: frame, picture or initial, name, price and stock, the badge of
// its quantity in the cart, drawn smaller while it is the product added last.
#include "data/product.h"

#include <QCache>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <vector>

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
    // A tile's frame with its empty picture, the same for every product of one look.
    struct Frame {
        QSize size;
        qreal ratio = 1;
        QRgb fill = 0;
        QRgb border = 0;
        qreal borderWidth = 1;
        // The empty picture's place in the tile and colour; none when the product's picture is shown.
        QRect picture;
        QRgb pictureFill = 0;
        QPixmap pixmap;

        bool sameLook(const Frame &o) const;
    };
    const QPixmap &_frame(const Frame &look, const QRectF &tile) const;

    // A name's lines at a width: laid out, wrapped and cut once, not on every paint of its tile.
    struct NameKey {
        QString name;
        QFont font;
        int width = 0;
        Qt::LayoutDirection dir = Qt::LeftToRight;
        bool operator==(const NameKey &) const = default;
        friend size_t qHash(const NameKey &k, size_t seed = 0) { return qHashMulti(seed, k.name, k.font, k.width, int(k.dir)); }
    };
    const QStringList &_nameLines(const QFont &font, const QString &name, int width, Qt::LayoutDirection dir) const;

    ProductGrid *_grid;
    // The few looks a grid shows at once (in the cart or not, with a picture or not), each painted once.
    mutable std::vector<Frame> _frames;
    // About a few screens of tiles.
    mutable QCache<NameKey, QStringList> _names{256};
};
