/*
 * Draws a whole invoice row by hand from the InvoiceTile that the model returns under
 * invoiceTileRole. The amount is measured first, and the number, date line and status chip share
 * the width left between it and the badge. Positions are counted from the reading start and
 * mirrored in one place for right-to-left. The heights in sizeHint() and paint() must be changed
 * together, or the lines no longer fit the card.
 */
#include "features/orders/invoice_tile_delegate.h"

#include "core/format.h"
#include "ui/theme.h"
#include "features/orders/invoice_tile.h"
#include "ui/icons.h"
#include "ui/zatca_chip.h"
#include "ui/zatca_status.h"
#include "ui/laid_text.h"

#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace {

constexpr int kGap = 6;      // between two cards
constexpr int kInset = 16;   // inside a card, at the sides
constexpr int kBadge = 44;

// Font and chip sizes go through the theme's px(), while the badge and the paddings are plain
// pixels; sizeHint() therefore measures the fonts instead of assuming a height.
QFont sized(const Theme &t, double px, int weight)
{
    QFont f = t.font;
    f.setPixelSize(t.px(px));
    f.setWeight(QFont::Weight(weight));
    return f;
}

QColor tinted(QColor c, double alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

} // namespace

QSize InvoiceTileDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    const Theme &t = currentTheme();
    // The 10 is the 6 px gap above the chip plus 4 px to spare. With line heights of 17 and 15 and
    // a chip of 26 this gives 68, and the row is 68 + 24 + 6 = 98 high.
    const int lines = QFontMetrics(sized(t, 14, 700)).height() + QFontMetrics(sized(t, 12, 400)).height() + t.px(26) + 10;
    return {option.rect.width(), std::max(kBadge, lines) + 24 + kGap};
}

void InvoiceTileDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // A model that doesn't answer this role yields a default tile: empty texts and a total of 0.
    const InvoiceTile tile = index.data(invoiceTileRole).value<InvoiceTile>();
    const Theme &t = currentTheme();
    const ThemeColors &c = t.colors;
    const bool rtl = option.direction == Qt::RightToLeft;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);

    // The card, with the tint of a clickable card under the pointer or keyboard focus.
    const QRectF card = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5 - kGap);
    QPainterPath shape;
    shape.addRoundedRect(card, 18, 18);
    p->fillPath(shape, c.surface);
    if (option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus))
        p->fillPath(shape, tinted(c.onSurface, option.state & QStyle::State_Sunken ? 0.10 : 0.05));
    // The pen is centred on the path, so the half-pixel inset of the card keeps the 1 px line
    // inside the row and on whole pixels.
    p->setPen(QPen(c.outline, 1));
    p->drawPath(shape);

    // Takes off the 12 px padding above and below and the gap under the card: a row of 98 leaves
    // 68 for the content.
    const QRect inner = option.rect.adjusted(kInset, 12, -kInset, -12 - kGap);
    // start/end follow the reading direction: in Arabic the badge is on the right, the amount on the left.
    const auto place = [&](int x, int w) { return rtl ? inner.right() + 1 - x - w : inner.left() + x; };

    // One colour, chosen by the status, serves the badge, its glyph and the chip.
    const QColor tone = ui::zatcaColor(tile.status);
    const QRect badge(place(0, kBadge), inner.center().y() - kBadge / 2, kBadge, kBadge);
    p->setPen(Qt::NoPen);
    p->setBrush(ui::chipFill(tone));
    p->drawEllipse(badge);
    const QPixmap glyph = icons::pixmap(tile.b2b ? icons::business : icons::receipt, 22, tone, p->device()->devicePixelRatioF());
    p->drawPixmap(badge.center() - QPoint(11, 11), glyph);

    const QFont amountFont = sized(t, 15, 700);
    const QString amount = ltr(money(tile.total) + u" "_s + u"⃁"_s);
    // Measured in the font it is drawn with, as the text column below gets what this leaves.
    const int amountWidth = QFontMetrics(amountFont).horizontalAdvance(amount) + 4;
    p->setFont(amountFont);
    p->setPen(c.onSurface);
    ui::drawText(p, QRect(place(inner.width() - amountWidth, amountWidth), inner.top(), amountWidth, inner.height()),
                Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignLeft : Qt::AlignRight), amount);

    const int textStart = kBadge + 12;
    // With 368 inside and an amount of 80 this leaves 368 - 56 - 80 - 12 = 220. A very narrow row
    // stops at 0 instead of going negative.
    const int textWidth = std::max(0, inner.width() - textStart - amountWidth - 12);
    const QFont numberFont = sized(t, 14, 700);
    const QFont smallFont = sized(t, 12, 400);
    const int numberHeight = QFontMetrics(numberFont).height();
    const int smallHeight = QFontMetrics(smallFont).height();
    // Centres the block of two lines, gap and chip: 68 - 17 - 15 - 26 - 6 leaves 4, so the first
    // line starts 2 px down.
    int y = inner.top() + (inner.height() - numberHeight - smallHeight - t.px(26) - 6) / 2;
    // Sides are given as seen: the painter would mirror them again in right-to-left.
    const Qt::Alignment along = Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);

    // The number reads left to right, set at the start side like the rest of the lines.
    p->setFont(numberFont);
    ui::drawElidedText(p, QRect(place(textStart, textWidth), y, textWidth, numberHeight), along | Qt::TextSingleLine,
                       ltr(tile.number));
    y += numberHeight;
    p->setFont(smallFont);
    p->setPen(c.muted);
    ui::drawElidedText(p, QRect(place(textStart, textWidth), y, textWidth, smallHeight), along | Qt::TextSingleLine,
                       tile.subline);
    y += smallHeight + 6;

    // The status chip: a pill at 12 % of the status colour, its mark and label in the chip's ink of it.
    const QString label = ui::zatcaStatusLabel(tile.status);
    const QFont chipFont = sized(t, 12, 700);
    const int chipHeight = t.px(26);
    const int iconSize = t.px(14);
    // Start padding 10, mark, gap 4, label, and 14 at the end. A label of 60 with a mark of 14
    // makes 102; in a narrower column the chip is cut to the column and the label elided.
    const int chipWidth = std::min(textWidth, 10 + iconSize + 4 + QFontMetrics(chipFont).horizontalAdvance(label) + 14);
    const QRect chip(place(textStart, chipWidth), y, chipWidth, chipHeight);
    p->setPen(Qt::NoPen);
    p->setBrush(ui::chipFill(tone));
    p->drawRoundedRect(chip, chipHeight / 2.0, chipHeight / 2.0);
    const QPixmap mark = icons::pixmap(ui::ZatcaChip::iconOf(tile.status), iconSize, ui::chipInk(tone), p->device()->devicePixelRatioF());
    // QRect's right() is the last pixel inside, hence the + 1 that leaves the same 10 px beside
    // the mark in both directions.
    const int markX = rtl ? chip.right() - 10 - iconSize + 1 : chip.left() + 10;
    p->drawPixmap(markX, chip.center().y() - iconSize / 2, mark);
    p->setFont(chipFont);
    p->setPen(ui::chipInk(tone));
    // The width is the chip less 24 and the mark: 102 - 24 - 14 = 64 for a label of 60, with 10 px
    // left at the end.
    const QRect text = rtl ? QRect(chip.left() + 10, chip.top(), chip.width() - 24 - iconSize, chipHeight)
                           : QRect(chip.left() + 14 + iconSize, chip.top(), chip.width() - 24 - iconSize, chipHeight);
    ui::drawElidedText(p, text, along | Qt::TextSingleLine, label);
    // The view paints its other rows with the same painter, so pen, brush and font must be put
    // back.
    p->restore();
}
