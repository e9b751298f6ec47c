#include "features/products/product_card_delegate.h"

#include "core/format.h"
#include "core/pricing.h"
#include "ui/theme.h"
#include "ui/card_paint.h"
#include "ui/catalog_list_model.h"
#include "ui/laid_text.h"
#include "ui/product_filter_proxy.h"

#include <QFontMetrics>
#include <QListView>
#include <QPainter>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Outer margins of the list (the add button floats over the bottom), card insets and gaps.
constexpr int sideMargin = 16;
constexpr int topMargin = 4;
constexpr int bottomMargin = 96;
constexpr int cardGap = 6;
constexpr QMargins inset{16, 12, 16, 12};
constexpr int rowGap = 6;   // between the name and the row of small items
constexpr int itemGap = 8;  // between the small items
constexpr int priceGap = 6; // between the texts and the price

QFont nameFont()
{
    return ui::themeFont(14, QFont::Bold);
}

QFont codeFont()
{
    return ui::themeFont(12);
}

// Labels give a line of text a little more than the font's height.
constexpr int labelLeading = 2;

// x of a piece of width w placed at offset `from` measured from the reading start of r.
int fromStart(const QRect &r, int from, int w, Qt::LayoutDirection dir)
{
    return dir == Qt::RightToLeft ? r.right() + 1 - from - w : r.left() + from;
}

// What decides the card's row of small items: a VAT chip off the standard rate, a stock chip for a tracked
// product, the barcode when it is not empty.
bool hasChips(const Product &p)
{
    return p.vatCategory != VatCategory::standard || p.trackInventory;
}

bool hasBarcode(const Product &p)
{
    return p.barcode && !p.barcode->isEmpty();
}

QString priceText(const std::optional<UnitPrice> &unit)
{
    return unit ? money(riyals(unit->halalas), true) : u"بدون سعر"_s;
}

} // namespace

ProductCardContent ProductCardContent::of(const Product &p)
{
    ProductCardContent c;
    c.name = p.displayName;
    if (hasBarcode(p))
        c.barcode = *p.barcode;
    if (p.vatCategory != VatCategory::standard)
        c.vatLabel = vatCategoryShortLabel(p.vatCategory);
    if (p.trackInventory) {
        c.stock = u"مخزون "_s + ltr(qty(p.stockQuantity));
        c.stockColor = p.stockQuantity > p.minStockAlert ? tone::green : tone::red;
    }
    const std::optional<UnitPrice> unit = p.price();
    c.price = priceText(unit);
    c.priced = unit.has_value();
    return c;
}

struct ProductCardDelegate::Layout {
    QRect card;
    QRect content;
    int priceWidth = 0;
    int textWidth = 0;
    int nameHeight = 0;
    int rowHeight = 0;
};

ProductCardDelegate::ProductCardDelegate(QListView *view) : QStyledItemDelegate(view), _view(view) {}

int ProductCardDelegate::_priceWidth(const Product &p) const
{
    const QFont font = nameFont();
    if (font != _priceFont || _priceWidths.size() >= 4096) {
        _priceWidths.clear();
        _priceFont = font;
    }
    // By the amount (none for an unpriced product): its text is made only when it is measured.
    const std::optional<UnitPrice> unit = p.price();
    const qint64 key = unit ? unit->halalas : std::numeric_limits<qint64>::min();
    auto it = _priceWidths.constFind(key);
    if (it == _priceWidths.constEnd())
        it = _priceWidths.insert(key, QFontMetrics(_priceFont).horizontalAdvance(priceText(unit)));
    return *it;
}

int ProductCardDelegate::_rowHeight(const Product &p) const
{
    int height = 0;
    if (hasChips(p))
        height = currentTheme().px(26);
    if (hasBarcode(p)) {
        if (const QFont code = codeFont(); code != _codeFont || _codeHeight < 0) {
            _codeFont = code;
            _codeHeight = QFontMetrics(code).height();
        }
        height = std::max(height, _codeHeight + labelLeading);
    }
    return height;
}

int ProductCardDelegate::_textWidth(int width, int priceWidth)
{
    return std::max(1, width - 2 * sideMargin - inset.left() - inset.right() - priceWidth - priceGap);
}

int ProductCardDelegate::_cardHeight(int nameHeight, int rowHeight)
{
    return nameHeight + (rowHeight > 0 ? rowGap + rowHeight : 0) + inset.top() + inset.bottom();
}

ProductCardDelegate::Layout ProductCardDelegate::_layout(const Product &p, int width, int row) const
{
    Layout l;
    const int top = row == 0 ? topMargin : 0;
    l.priceWidth = _priceWidth(p);
    l.textWidth = _textWidth(width, l.priceWidth);
    l.nameHeight = _names.height(nameFont(), p.displayName, l.textWidth) + labelLeading;
    l.rowHeight = _rowHeight(p);
    l.card = QRect(sideMargin, top, width - 2 * sideMargin, _cardHeight(l.nameHeight, l.rowHeight));
    l.content = l.card.marginsRemoved(inset);
    return l;
}

ProductCardDelegate::Measured &ProductCardDelegate::_measured(const Product &p, int sourceRow) const
{
    Measured *slot = nullptr;
    if (sourceRow >= 0) {
        if (std::size_t(sourceRow) >= _bySourceRow.size())
            _bySourceRow.resize(std::size_t(sourceRow) + 1);
        slot = &_bySourceRow[std::size_t(sourceRow)];
        if (slot->nameAdvance >= 0 && slot->row == p.rowHash)
            return *slot;
    }
    // By the id's and the row's hashes, not the texts: a sync or a load reads every row anew, and a list
    // that is not shown lays nothing out meanwhile, so entries holding texts would keep a catalogue that is
    // gone. A changed row has another hash and is measured again.
    const size_t id = qHash(p.id);
    auto it = _byProduct.find(id);
    if (it == _byProduct.end() || it->row != p.rowHash)
        it = _byProduct.insert(id, {.row = p.rowHash,
                                    .nameAdvance = _names.advance(_nameFont, p.displayName),
                                    .priceWidth = _priceWidth(p),
                                    .rowHeight = _rowHeight(p)});
    if (!slot)
        return *it;
    *slot = *it;
    return *slot;
}

QSize ProductCardDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const int width = _view->viewport()->width();
    const Theme &theme = currentTheme();
    // The theme's font is shared with the kept copy until the theme changes, so comparing them is cheap. What
    // is kept does not depend on the width: a scroll bar that comes or goes measures nothing again.
    if (theme.font != _measuredFont || theme.textScale != _measuredScale) {
        _bySourceRow.clear();
        _byProduct.clear();
        _measuredFont = theme.font;
        _measuredScale = theme.textScale;
        _nameFont = nameFont();
    }
    if (index.model() != _model) {
        _model = index.model();
        _proxy = qobject_cast<const ui::ProductFilterProxy *>(_model);
        _bySourceRow.clear();
    }
    const int source = _proxy ? _proxy->sourceRow(index.row()) : -1;
    const Product &p = _proxy ? _proxy->catalogModel().product(source) : ui::productAt(index);
    Measured &m = _measured(p, source);
    const int textWidth = _textWidth(width, m.priceWidth);
    // A name wider than its room wraps; its height is kept for the last width it wrapped at.
    if (m.nameAdvance > textWidth && m.wrapWidth != textWidth) {
        m.wrapWidth = textWidth;
        m.wrapHeight = _names.height(_nameFont, p.displayName, textWidth);
    }
    const int nameHeight = (m.nameAdvance > textWidth ? m.wrapHeight : _names.lineHeight(_nameFont)) + labelLeading;
    const int top = index.row() == 0 ? topMargin : 0;
    const bool last = index.row() == index.model()->rowCount() - 1;
    return {width, top + _cardHeight(nameHeight, m.rowHeight) + (last ? bottomMargin : cardGap)};
}

void ProductCardDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const Product &product = ui::productAt(index);
    const ProductCardContent c = ProductCardContent::of(product);
    const Theme &t = currentTheme();
    const Qt::LayoutDirection dir = option.direction;
    Layout l = _layout(product, option.rect.width(), index.row());
    l.card.translate(option.rect.topLeft());
    l.content.translate(option.rect.topLeft());

    ui::paintCard(p, l.card, t.colors.surface, t.colors.outline);
    if (option.state & QStyle::State_MouseOver)
        ui::paintCardHover(p, l.card);

    p->save();
    // The name, wrapped, at the reading start.
    p->setFont(nameFont());
    p->setPen(t.colors.onSurface);
    const QRect nameRect(fromStart(l.content, 0, l.textWidth, dir), l.content.top(), l.textWidth, l.nameHeight);
    ui::drawText(p, nameRect, Qt::TextWordWrap | Qt::AlignAbsolute | (dir == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft), c.name);

    // The row of small items: barcode, VAT chip, stock chip.
    if (l.rowHeight > 0) {
        const int y = l.content.top() + l.nameHeight + rowGap;
        int from = 0;
        if (c.barcode) {
            p->setFont(codeFont());
            p->setPen(t.colors.muted);
            const int w = std::min(QFontMetrics(codeFont()).horizontalAdvance(*c.barcode), l.textWidth);
            ui::drawText(p, QRect(fromStart(l.content, from, w, dir), y, w, l.rowHeight),
                        Qt::AlignVCenter | Qt::AlignAbsolute | (dir == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft),
                        ltr(*c.barcode));
            from += w + itemGap;
        }
        const auto pill = [&](const QString &label, const QColor &color) {
            const QSize s = ui::pillSize(label);
            ui::paintPill(p, QRect(fromStart(l.content, from, s.width(), dir), y + (l.rowHeight - s.height()) / 2,
                                   s.width(), s.height()),
                          label, color);
            from += s.width() + itemGap;
        };
        if (c.vatLabel)
            pill(*c.vatLabel, tone::blue);
        if (c.stock)
            pill(*c.stock, c.stockColor);
    }

    // The price at the end, bold, centred on the card's height; muted for a product without a usable price.
    p->setFont(nameFont());
    p->setPen(c.priced ? t.colors.onSurface : t.colors.muted);
    const QRect priceRect(fromStart(l.content, l.content.width() - l.priceWidth, l.priceWidth, dir), l.content.top(),
                          l.priceWidth, l.content.height());
    // An amount and its sign read left to right, as a label of it does.
    ui::drawText(p, priceRect, Qt::AlignVCenter | Qt::AlignHCenter, c.priced ? ltr(c.price) : c.price);
    p->restore();
}
