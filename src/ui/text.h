#pragma once
#include <QString>

class QLabel;
class QWidget;

namespace ui {

// Gives a widget one of the theme's text styles (textRole::...) and re-applies the style sheet.
void setTextRole(QWidget *w, const char *role);
// Shows a widget's text in the theme's muted colour.
void setMuted(QWidget *w, bool muted = true);
// A word-wrapped label in a text style.
QLabel *label(const QString &text, const char *role, QWidget *parent = nullptr);
// Re-applies the style sheet after a dynamic property changed.
void repolish(QWidget *w);
// A one-pixel divider line in the outline colour.
QWidget *divider(QWidget *parent = nullptr);

} // namespace ui
