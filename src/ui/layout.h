#pragma once

class QWidget;

namespace ui {

// Screens switch to their two-column layouts from this window width (logical pixels).
inline constexpr int wideWidth = 900;

// True when the window of `context` is at least 900 logical pixels wide.
bool isWide(const QWidget *context);

// Two fields in one row, each half its width (a form's short pairs: price and cost, city and district).
QWidget *sideBySide(QWidget *a, QWidget *b);

} // namespace ui
