#pragma once
#include <QString>

class QWidget;

// The floating message at the foot of the window of `context`: 3 s, or 5 s on red with error; a new message
// replaces the one shown. Without a context it does nothing.
void showSnack(QWidget *context, const QString &text, bool error = false);

namespace ui {
// The message shown now in the window of `context`, empty when none (for tests and screenshots).
QString shownSnack(QWidget *context);
}
