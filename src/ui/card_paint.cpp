/*
 * Draws and measures cards and pills straight on a painter, so that a row needs no widget of its
 * own. Each paint function saves and restores the painter, keeping its pen, font and hints from
 * reaching the caller's later drawing. Fonts are built from the current theme on every call.
 * WrappedHeights is a cache for one font at a time: its methods go through _use, which drops the
 * kept widths when another font comes in.
 */
#include "ui/card_paint.h"

#include "ui/status_chip.h"
#include "ui/theme.h"
#include "ui/laid_text.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace ui {

namespace {

constexpr int pillPadding = 10;

} // namespace

QFont themeFont(double logicalPx, QFont::Weight weight)
{
    QFont f = currentTheme().font;
    f.setPixelSize(currentTheme().px(logicalPx));
    f.setWeight(weight);
    return f;
}

void paintCard(QPainter *p, const QRectF &r, const QColor &fill, const QColor &border, qreal borderWidth, qreal radius)
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // A stroke is centred on its path, so the path moves in by half the border to stay inside the
    // rectangle: a border of 2 moves it by 1 and covers the outer 2 pixels.
    const qreal half = borderWidth / 2;
    QPainterPath path;
    path.addRoundedRect(r.adjusted(half, half, -half, -half), radius, radius);
    p->fillPath(path, fill);
    if (borderWidth > 0)
        p->strokePath(path, QPen(border, borderWidth));
    p->restore();
}

void paintCardHover(QPainter *p, const QRectF &r, qreal radius)
{
    QColor tint = currentTheme().colors.onSurface;
    tint.setAlphaF(0.04f);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p->fillPath(path, tint);
    p->restore();
}

QSize pillSize(const QString &label)
{
    // Must stay the same font as in paintPill, or labels would not fit the measured pill.
    const QFontMetrics fm(themeFont(12, QFont::Bold));
    return {fm.horizontalAdvance(label) + 2 * pillPadding, currentTheme().px(26)};
}

void paintPill(QPainter *p, const QRect &r, const QString &label, const QColor &color)
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // A radius of half the height makes the ends full half circles.
    path.addRoundedRect(QRectF(r), r.height() / 2.0, r.height() / 2.0);
    p->fillPath(path, chipFill(color));
    p->setPen(chipInk(color));
    p->setFont(themeFont(12, QFont::Bold));
    ui::drawText(p, r, Qt::AlignCenter, label);
    p->restore();
}

void WrappedHeights::_use(const QFont &font) const
{
    // The negative line height marks a cache not used yet: the first font asked for may equal the
    // default one, and would otherwise leave it unmeasured.
    if (font != _font || _lineHeight < 0) {
        _widths.clear();
        _font = font;
        _lineHeight = QFontMetrics(_font).height();
    }
}

int WrappedHeights::lineHeight(const QFont &font) const
{
    _use(font);
    return _lineHeight;
}

int WrappedHeights::advance(const QFont &font, const QString &text) const
{
    _use(font);
    // Measured in the kept font, which holds its font engine: a font made anew finds its engine again
    // through the font database, for every row of a long list.
    const size_t key = qHash(text);
    auto it = _widths.find(key);
    if (it == _widths.end())
        it = _widths.insert(key, QFontMetrics(_font).horizontalAdvance(text));
    return *it;
}

int WrappedHeights::height(const QFont &font, const QString &text, int width) const
{
    // The call to advance also brings _lineHeight up to date for this font, so it has to come
    // before the return.
    if (advance(font, text) <= width)
        return _lineHeight;
    // Only the width limits the wrapping; 1 << 20 leaves the height practically open. This result
    // is not kept, so a text that wraps is laid out on each call.
    return QFontMetrics(_font).boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, text).height();
}

} // namespace ui
