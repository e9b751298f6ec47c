#pragma once
// Where a widget's pixels are drawn, for tests of layout that pictures alone would leave to the eye: the
// theme applied as the application root applies it, and the bounds of the ink of a button's icon and label.
#include "ui/theme.h"

#include <QColor>
#include <QImage>
#include <QRect>

class QAbstractButton;
class QWidget;

namespace ink_probe {

// The theme of `brightness` in force: current theme, palette, font, style sheet, right-to-left layout, and
// every themed control told.
void applyTheme(Brightness brightness);

// The widget as it shows inside its window (the backgrounds of its parents included).
QImage shot(QWidget *w);

// The bounds of the pixels of `image` inside `within` that differ from `background` by more than
// `tolerance` in some channel; empty when none do.
QRect inkBounds(const QImage &image, const QColor &background, int tolerance = 60, QRect within = {});

struct ButtonInk {
    QRect icon;  // where the icon is drawn, in the button's coordinates
    QRect label; // where the label's ink is, outside the icon
    QColor fill; // the button's background behind the label
};
// Replaces the button's icon with a solid block of its icon size in a colour no theme uses, draws the
// button and finds the block and the label's ink.
ButtonInk buttonInk(QAbstractButton *b);

} // namespace ink_probe
