/*
 * Measures and paints one stock card per row of the inventory list. Both sizeHint() and paint()
 * turn the product into a StockCardContent and pass it to layoutOf(), so the height reserved for a
 * row and the text drawn in it come from the same sums. Layouts are computed at the origin and
 * moved to the row's place when painted. Horizontal positions are counted from the reading start
 * and mirrored by fromStart().
 */
#include "features/inventory/stock_card_delegate.h"

#include "core/format.h"
#include "ui/theme.h"
#include "features/inventory/inventory_screen.h"
#include "ui/card_paint.h"
#include "ui/catalog_list_model.h"
#include "ui/icons.h"
#include "ui/laid_text.h"

#include <QFontMetrics>
#include <QListView>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

// Space under the last card; the other cards have cardGap below them.
constexpr int bottomMargin = 16;
constexpr int cardGap = 6;
constexpr QMargins inset{16, 12, 16, 12};
constexpr int gap = 10;    // between the texts, the stock and the edit mark
constexpr int lineGap = 4; // between the name and the detail line
constexpr int editSize = 20;
// Labels give a line of text a little more than the font's height.
constexpr int labelLeading = 2;

QFont nameFont()
{
    return ui::themeFont(14, QFont::Bold);
}

QFont detailFont()
{
    return ui::themeFont(12);
}

QFont stockFont()
{
    return ui::themeFont(24, QFont::Black);
}

// Gives the left edge of a box of width w that lies `from` pixels from the reading start.
// QRect::right() is one less than the real edge, hence the + 1. For a rectangle at 16 that is 300
// wide, from 0 and w 100 give 16 left to right and 316 - 100 = 216 right to left.
int fromStart(const QRect &r, int from, int w, Qt::LayoutDirection dir)
{
    return dir == Qt::RightToLeft ? r.right() + 1 - from - w : r.left() + from;
}

struct Layout {
    QRect card;
    QRect content;
    int textWidth = 0;
    int stockWidth = 0;
    int nameHeight = 0;
    int detailHeight = 0;
};

Layout layoutOf(const StockCardContent &c, int width, const ui::WrappedHeights &names, const ui::WrappedHeights &details)
{
    Layout l;
    l.stockWidth = QFontMetrics(stockFont()).horizontalAdvance(c.stock);
    // The stock takes its full width first and the texts wrap in what remains: a width of 360 with
    // a stock 40 wide leaves 360 - 32 - 40 - 20 - 20 = 248. The floor of 1 keeps the width
    // positive when the card is very narrow.
    l.textWidth = std::max(1, width - inset.left() - inset.right() - l.stockWidth - editSize - 2 * gap);
    l.nameHeight = names.height(nameFont(), c.name, l.textWidth) + labelLeading;
    l.detailHeight = details.height(detailFont(), c.detail, l.textWidth) + labelLeading;
    // The tallest of the two texts, the stock figure and the edit mark sets the height, so none of
    // them is cut.
    const int contentHeight =
        std::max({l.nameHeight + lineGap + l.detailHeight, QFontMetrics(stockFont()).height(), editSize});
    l.card = QRect(0, 0, width, contentHeight + inset.top() + inset.bottom());
    l.content = l.card.marginsRemoved(inset);
    return l;
}

} // namespace

StockCardContent StockCardContent::of(const Product &p)
{
    StockCardContent c;
    c.name = p.displayName;
    c.detail = u"تنبيه عند "_s + qty(p.minStockAlert);
    if (p.costPrice > 0)
        c.detail += u" • تكلفة "_s + money(p.costPrice);
    c.stock = ltr(qty(p.stockQuantity));
    const StockState s = stockState(p);
    // Green is the fallback, so an untracked product would be green as well.
    c.stockColor = s == StockState::out ? tone::red : s == StockState::low ? tone::amber : tone::green;
    return c;
}

StockCardDelegate::StockCardDelegate(QListView *view) : QStyledItemDelegate(view), _view(view) {}

// The width comes from the viewport and not from the option. paint() uses the row's own width, so
// the two must be equal: with a narrower row the texts could wrap onto more lines than the height
// allows for.
QSize StockCardDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const int width = _view->viewport()->width();
    const Layout l = layoutOf(StockCardContent::of(ui::productAt(index)), width, _names, _details);
    const bool last = index.row() == index.model()->rowCount() - 1;
    return {width, l.card.height() + (last ? bottomMargin : cardGap)};
}

void StockCardDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const StockCardContent c = StockCardContent::of(ui::productAt(index));
    const Theme &t = currentTheme();
    const Qt::LayoutDirection dir = option.direction;
    Layout l = layoutOf(c, option.rect.width(), _names, _details);
    // The card keeps its own height and not that of the row, which leaves the gap added by
    // sizeHint() unpainted below it.
    l.card.translate(option.rect.topLeft());
    l.content.translate(option.rect.topLeft());

    ui::paintCard(p, l.card, t.colors.surface, t.colors.outline);
    if (option.state & QStyle::State_MouseOver)
        ui::paintCardHover(p, l.card);

    p->save();
    // AlignAbsolute stops Qt from swapping left and right itself in right-to-left text; the side
    // is already chosen here.
    const Qt::Alignment start = Qt::AlignAbsolute | (dir == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    const int textsHeight = l.nameHeight + lineGap + l.detailHeight;
    // Centres the name and the detail as one block when the stock figure is taller than both.
    const int textsTop = l.content.top() + (l.content.height() - textsHeight) / 2;
    const int x = fromStart(l.content, 0, l.textWidth, dir);
    p->setFont(nameFont());
    p->setPen(t.colors.onSurface);
    ui::drawText(p, QRect(x, textsTop, l.textWidth, l.nameHeight), Qt::TextWordWrap | start, c.name);
    p->setFont(detailFont());
    p->setPen(t.colors.muted);
    ui::drawText(p, QRect(x, textsTop + l.nameHeight + lineGap, l.textWidth, l.detailHeight), Qt::TextWordWrap | start,
                c.detail);

    p->setFont(stockFont());
    p->setPen(c.stockColor);
    const int stockFrom = l.textWidth + gap;
    ui::drawText(p, QRect(fromStart(l.content, stockFrom, l.stockWidth, dir), l.content.top(), l.stockWidth,
                      l.content.height()),
                Qt::AlignCenter, c.stock);
    const int editFrom = stockFrom + l.stockWidth + gap;
    // Asks for the pixmap at the device's pixel ratio so that the mark stays sharp on scaled
    // screens.
    p->drawPixmap(fromStart(l.content, editFrom, editSize, dir), l.content.top() + (l.content.height() - editSize) / 2,
                  icons::pixmap(icons::edit, editSize, t.colors.muted, p->device()->devicePixelRatioF()));
    p->restore();
}
