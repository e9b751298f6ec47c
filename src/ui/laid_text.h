#pragma once
// Text painted on the screens from a layout kept between paints. QPainter::drawText shapes its text anew on
// every paint, and shaping the labels, buttons and tiles of a whole window is a large part of repainting it;
// a text drawn again in the same font, flags and direction is drawn here from the glyphs shaped the first
// time, to the same pixels.
#include <QRectF>
#include <QString>

class QPainter;

namespace ui {

// Draws as QPainter::drawText(rect, flags, text) does. Texts its kept layouts do not cover (mnemonics, tabs,
// line breaks, spaces at an end, justification, wrapping anywhere) and painting off the screens' thread go to
// QPainter::drawText itself.
void drawText(QPainter *p, const QRectF &rect, int flags, const QString &text);

// Draws `text` cut with an ellipsis at its end to the rect's width, in the painter's font, as
// QPainter::drawText draws QFontMetrics::elidedText of it. The cut text is kept for the next paint as well.
void drawElidedText(QPainter *p, const QRectF &rect, int flags, const QString &text);

// How many laid-out texts are kept; the ones painted least lately go first.
inline constexpr int laidTextsKept = 512;

} // namespace ui
