/*
 * Paints a grid cell as a product tile in layers: frame, picture or initial, name, price and
 * stock, then the cart badge on top. The text is laid out from the bottom up, so the picture gets
 * the height left over. Two costly results are kept between repaints: frame pixmaps by look, and
 * wrapped names by text, font, width and direction. Both stores are filled from const methods and
 * hand out references that hold only until a later call changes the store. A tile in motion
 * bypasses the frame store and draws its shapes directly.
 */
#include "features/pos/product_tile_delegate.h"

#include "core/format.h"
#include "core/pricing.h"
#include "ui/theme.h"
#include "features/pos/product_grid.h"
#include "features/pos/product_images.h"
#include "ui/card_paint.h"
#include "ui/catalog_list_model.h"
#include "ui/laid_text.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr int pad = 10;
constexpr int pictureGap = 8;
constexpr int rowGap = 4;
constexpr int badgeInset = 6;

// Linear in each channel, alpha included: t = 0 gives a, t = 1 gives b, so an opaque colour can
// fade into a translucent one.
QColor mix(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

// Multiplies the alpha the colour already has instead of replacing it: 0.5 scaled by 0.6 gives
// 0.3.
QColor alpha(QColor c, double a)
{
    c.setAlphaF(float(c.alphaF() * a));
    return c;
}

// Shared by the placeholder's fill and the picture's clip, so both have the same rounded corners.
QPainterPath pictureShape(const QRect &picture)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(picture), 12, 12);
    return path;
}

// The name in at most two lines, the second cut with an ellipsis when the name goes on.
QStringList nameLines(const QFont &font, const QString &name, int width, Qt::LayoutDirection dir)
{
    const QFontMetrics fm(font);
    QTextLayout layout(name, font);
    QTextOption opt(dir == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    opt.setTextDirection(dir);
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opt);
    layout.beginLayout();
    QStringList lines;
    for (int i = 0; i < 2; ++i) {
        QTextLine line = layout.createLine();
        // The layout has no more text to place, so a short name gives a single line.
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // The first line keeps exactly what the layout fitted. The second takes the whole rest of
        // the name, not just its own range, because the ellipsis appears only if the text handed
        // over is wider than the line.
        const QString text = i == 1 ? fm.elidedText(name.mid(line.textStart()).simplified(), Qt::ElideRight, width)
                                    : name.mid(line.textStart(), line.textLength());
        // A copy of its own: a line that is the whole name would share the catalogue's text.
        const QString trimmed = text.trimmed();
        lines << QString(trimmed.constData(), trimmed.size());
    }
    layout.endLayout();
    return lines;
}

} // namespace

QString tileQtyText(double stock)
{
    // The bound keeps the cast to qint64 in range. 12.0 gives "12", 2.5 gives "2.5", and 2.04 is
    // not whole, so it gives "2.0".
    if (stock == std::floor(stock) && std::abs(stock) < 1e15)
        return QString::number(qint64(stock));
    return QString::number(stock, 'f', 1);
}

QString initialOf(const QString &name)
{
    const QString t = name.trimmed();
    if (t.isEmpty())
        return u"؟"_s;
    // One visible character can span several UTF-16 units, such as an emoji or a letter with
    // combining marks; cutting after the first unit would break it.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, t);
    const qsizetype end = graphemes.toNextBoundary();
    return t.left(end > 0 ? end : 1);
}

ProductTileDelegate::ProductTileDelegate(ProductGrid *grid) : QStyledItemDelegate(grid), _grid(grid) {}

// Leaves out the pixmap, which is the result and not part of the look. The tile rectangle is not
// compared either: relative to its cell it follows from the size alone.
bool ProductTileDelegate::Frame::sameLook(const Frame &o) const
{
    return size == o.size && ratio == o.ratio && fill == o.fill && border == o.border && borderWidth == o.borderWidth &&
           picture == o.picture && pictureFill == o.pictureFill;
}

// The reference points into _frames, so use it before the next call: adding a frame may move the
// others, and clearing destroys them.
const QPixmap &ProductTileDelegate::_frame(const Frame &look, const QRectF &tile) const
{
    for (const Frame &f : _frames)
        if (f.sameLook(look))
            return f.pixmap;
    // A new theme or tile size: the looks of the former ones are not shown again.
    if (_frames.size() >= 8)
        _frames.clear();
    Frame made = look;
    // Sized in device pixels, while the painting below stays in logical units: a 200 x 240 cell at
    // ratio 1.5 gets 300 x 360 pixels.
    made.pixmap = QPixmap(look.size * look.ratio);
    made.pixmap.setDevicePixelRatio(look.ratio);
    // A new pixmap's content is undefined, and the spacing around the card has to stay
    // see-through.
    made.pixmap.fill(Qt::transparent);
    QPainter painter(&made.pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    ui::paintCard(&painter, tile, QColor::fromRgba(look.fill), QColor::fromRgba(look.border), look.borderWidth, 18);
    if (!look.picture.isNull())
        painter.fillPath(pictureShape(look.picture), QColor::fromRgba(look.pictureFill));
    // The painter has to let go of the pixmap before it is moved into the list.
    painter.end();
    _frames.push_back(std::move(made));
    return _frames.back().pixmap;
}

const QStringList &ProductTileDelegate::_nameLines(const QFont &font, const QString &name, int width,
                                                   Qt::LayoutDirection dir) const
{
    NameKey key{name, font, width, dir};
    if (const QStringList *kept = _names.object(key))
        return *kept;
    // Kept with a copy of its own: the cache holds none of a former catalogue's names.
    key.name = QString(name.constData(), name.size());
    auto *lines = new QStringList(nameLines(font, name, width, dir));
    // The cache owns the list from here. Its default cost of 1 is within the limit of 256, so this
    // insert does not drop it and the reference below is valid; a later insert may evict it.
    _names.insert(std::move(key), lines);
    return *lines;
}

QSize ProductTileDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return _grid->gridSize();
}

void ProductTileDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const Product &product = ui::productAt(index);
    const Theme &t = currentTheme();
    const ThemeColors &c = t.colors;
    const Qt::LayoutDirection dir = option.direction;
    const bool rtl = dir == Qt::RightToLeft;
    const int qty = _grid->inCart(product.id);
    const double blend = _grid->inCartBlendOf(product.id);
    const double scale = _grid->scaleOf(product.id);

    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect cell = option.rect;
    // Half the spacing on each side, so two neighbouring tiles are a full spacing apart.
    const QRectF tile = QRectF(cell).adjusted(ProductGrid::spacing / 2.0, ProductGrid::spacing / 2.0,
                                              -ProductGrid::spacing / 2.0, -ProductGrid::spacing / 2.0);
    // Scales about the tile's centre; without the two translations the tile would slide towards
    // the painter's origin.
    if (scale != 1.0) {
        p->translate(tile.center());
        p->scale(scale, scale);
        p->translate(-tile.center());
    }

    // Frame: surface and outline, or the primary container at 60 % with a primary border in the cart.
    const QColor fill = mix(c.surface, alpha(c.primaryContainer, 0.6), blend);
    const QColor border = mix(c.outline, c.primary, blend);
    const qreal borderWidth = 1 + 0.5 * blend;

    const QRect content = tile.toRect().adjusted(pad, pad, -pad, -pad);
    const QFont nameFont = ui::themeFont(13, QFont::Bold);
    const QFont priceFont = ui::themeFont(13, QFont::Bold);
    const QFont stockFont = ui::themeFont(11, QFont::Bold);
    // Room for two lines is kept even for a short name, so pictures and prices line up across a
    // row of tiles.
    const int nameHeight = 2 * QFontMetrics(nameFont).height();
    const int rowHeight = QFontMetrics(priceFont).height();
    // QRect::bottom() is the last row inside, hence the + 1. With a content bottom of 229 and a
    // font height of 20, the name starts at 230 - 20 - 4 - 40 = 166.
    const int textTop = content.bottom() + 1 - rowHeight - rowGap - nameHeight;
    // Takes what the text leaves; a cell too low for both gets a height of 0, not a negative one.
    const QRect picture(content.left(), content.top(), content.width(), std::max(0, textTop - pictureGap - content.top()));

    // Picture, or the initial of the name while there is none.
    std::optional<QPixmap> image;
    if (product.imageUrl && loadsPicture(*product.imageUrl))
        image = _grid->images().picture(productImageUrl(*product.imageUrl));
    const bool pictured = image && !image->isNull();
    // Only the two end states are stored: each step of a blend has colours of its own and would
    // soon fill the frame store.
    if (scale == 1.0 && (blend == 0.0 || blend == 1.0)) {
        // A tile at rest is framed from its look's pixmap: the rounded shapes cost most of a tile's painting.
        Frame look;
        look.size = cell.size();
        look.ratio = p->device()->devicePixelRatioF();
        look.fill = fill.rgba();
        look.border = border.rgba();
        look.borderWidth = borderWidth;
        if (!pictured) {
            // Moved to the cell's own coordinates; with grid coordinates every cell would count as
            // a different look.
            look.picture = picture.translated(-cell.topLeft());
            look.pictureFill = c.surfaceContainer.rgba();
        }
        // Copied as it is: with smoothing asked for, the painter blends the copy pixel by pixel, slower than
        // painting the shapes themselves.
        p->save();
        p->setRenderHint(QPainter::Antialiasing, false);
        p->setRenderHint(QPainter::SmoothPixmapTransform, false);
        p->drawPixmap(cell.topLeft(), _frame(look, tile.translated(-cell.topLeft())));
        p->restore();
    } else {
        ui::paintCard(p, tile, fill, border, borderWidth, 18);
        if (!pictured)
            p->fillPath(pictureShape(picture), c.surfaceContainer);
    }
    if (pictured) {
        p->save();
        p->setClipPath(pictureShape(picture));
        // Scaled to cover the area, with the overflow clipped: a 400 x 400 image in a 180 x 148
        // area becomes 180 x 180 and loses 32 in height.
        const QSize fitted = image->size().scaled(picture.size(), Qt::KeepAspectRatioByExpanding);
        const QRect target(picture.center().x() - fitted.width() / 2, picture.center().y() - fitted.height() / 2,
                           fitted.width(), fitted.height());
        p->drawPixmap(target, *image);
        p->restore();
    } else {
        p->setFont(ui::themeFont(30, QFont::Bold));
        p->setPen(alpha(c.primary, 0.7));
        ui::drawText(p, picture, Qt::AlignCenter, initialOf(product.displayName));
    }

    // Name, two lines at most.
    p->setFont(nameFont);
    p->setPen(c.onSurface);
    const QStringList &lines = _nameLines(nameFont, product.displayName, content.width(), dir);
    const int lineHeight = nameHeight / 2;
    // The side is already chosen from the direction, so AlignAbsolute keeps left and right from
    // being mirrored again.
    const Qt::Alignment nameAlign = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignTop;
    for (int i = 0; i < lines.size(); ++i)
        ui::drawText(p, QRect(content.left(), textTop + i * lineHeight, content.width(), lineHeight), nameAlign, lines[i]);

    // Price at the start, stock at the end.
    const QRect row(content.left(), textTop + nameHeight + rowGap, content.width(), rowHeight);
    p->setFont(priceFont);
    p->setPen(c.primary);
    const std::optional<UnitPrice> price = product.price();
    ui::drawText(p, row, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                price ? ltr(money(riyals(price->halalas), true)) : u"بدون سعر"_s);
    if (product.trackInventory) {
        p->setFont(stockFont);
        // Zero is tested first: with an alert level of 5, a stock of 0 is red, 5 is amber and 6 is
        // muted.
        p->setPen(product.stockQuantity <= 0                          ? tone::red
                  : product.stockQuantity <= product.minStockAlert ? tone::amber
                                                                   : c.muted);
        ui::drawText(p, row, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignLeft : Qt::AlignRight), ltr(tileQtyText(product.stockQuantity)));
    }

    // Badge of the quantity in the cart at the top start corner.
    if (qty >= 1) {
        const QFont badgeFont = ui::themeFont(12, QFont::Bold);
        const QFontMetrics fm(badgeFont);
        const QString text = QString::number(qty);
        const int h = fm.height();
        // Never narrower than high, so the rounded ends always fit: a height of 16 and a text 16
        // wide give 30.
        const int w = std::max(h, fm.horizontalAdvance(text) + 14);
        const QRectF tileRect = tile;
        // The start corner is the right one in a right-to-left layout, so the badge's own width is
        // taken off there.
        const QRect badge(rtl ? int(tileRect.right()) - badgeInset - w : int(tileRect.left()) + badgeInset,
                          int(tileRect.top()) + badgeInset, w, h);
        QPainterPath pill;
        pill.addRoundedRect(QRectF(badge), h / 2.0, h / 2.0);
        p->fillPath(pill, c.primary);
        p->setFont(badgeFont);
        p->setPen(c.onPrimary);
        ui::drawText(p, badge, Qt::AlignCenter, text);
    }
    p->restore();
}
