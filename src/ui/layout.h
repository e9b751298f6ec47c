#pragma once

class QLayout;
class QWidget;

namespace ui {

// Screens switch to their two-column layouts from this window width (logical pixels).
inline constexpr int wideWidth = 900;

// True when the window of `context` is at least 900 logical pixels wide.
bool isWide(const QWidget *context);

// Two fields in one row, each half its width (a form's short pairs: price and cost, city and district).
QWidget *sideBySide(QWidget *a, QWidget *b);
// Empties a layout that is being rebuilt, its nested layouts too. Its widgets leave the tree at once and
// are deleted later, as one of them may be running the event that rebuilt it.
void clearLayout(QLayout *box);

} // namespace ui
