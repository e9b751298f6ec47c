#pragma once
#include <QColor>

// Legibility of text on a fill, by the WCAG 2 formulas: relative luminance of the sRGB channels and the
// ratio (L1 + 0.05) / (L2 + 0.05) of the lighter to the darker colour, from 1 (same) to 21 (black on white).
namespace ui {

// Normal text needs 4.5:1; text of at least 18 pt, or 14 pt bold, may do with 3:1.
inline constexpr double textContrast = 4.5;

double relativeLuminance(const QColor &c);
double contrastRatio(const QColor &a, const QColor &b);
// A translucent colour as it shows over an opaque one.
QColor over(const QColor &top, const QColor &below);
// `ink` made darker or lighter, keeping its hue, until it reads on `fill` at `minimum`; `ink` itself when it
// already does.
QColor readableOn(const QColor &ink, const QColor &fill, double minimum = textContrast);

} // namespace ui
