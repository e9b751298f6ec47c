#pragma once
// Painting of the shared card shapes for item delegates, matching Card and StatusChip.
#include <QColor>
#include <QFont>
#include <QHash>
#include <QRect>
#include <QString>

class QPainter;

namespace ui {

// The theme's application font at a pixel size (before the text scale) and weight.
QFont themeFont(double logicalPx, QFont::Weight weight = QFont::Normal);

// A rounded card: fill, border of the given width, radius 18 unless told.
void paintCard(QPainter *p, const QRectF &r, const QColor &fill, const QColor &border, qreal borderWidth = 1,
               qreal radius = 18);
// The response of a clickable card under the pointer: a faint tint of the text colour over its shape.
void paintCardHover(QPainter *p, const QRectF &r, qreal radius = 18);

// A status pill (a StatusChip): tinted background of the colour, bold label in it.
QSize pillSize(const QString &label);
void paintPill(QPainter *p, const QRect &r, const QString &label, const QColor &color);

// Heights of word-wrapped texts in one font; remembers each text's single-line width, so that laying out a
// long list again (a filter, a resize) does not measure every text again. A width is kept by the text's hash,
// not the text: a catalogue read again brings every name anew, and the former ones would stay held here.
class WrappedHeights {
public:
    int height(const QFont &font, const QString &text, int width) const;
    // The text's width on one line, and the height of one line.
    int advance(const QFont &font, const QString &text) const;
    int lineHeight(const QFont &font) const;

private:
    // Keeps `font` and its line height, forgetting the widths measured in another.
    void _use(const QFont &font) const;

    mutable QHash<size_t, int> _widths;
    mutable QFont _font;
    mutable int _lineHeight = -1;
};

} // namespace ui
