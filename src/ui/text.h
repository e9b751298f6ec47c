#pragma once
#include <QString>
#include <Qt>

class QLabel;
class QWidget;

namespace ui {

// Gives a widget one of the theme's text styles (textRole::...) and re-applies the style sheet.
void setTextRole(QWidget *w, const char *role);
// Shows a widget's text in the theme's muted colour.
void setMuted(QWidget *w, bool muted = true);
// A word-wrapped label in a text style.
QLabel *label(const QString &text, const char *role, QWidget *parent = nullptr);
// Aligns a label's text as the label's layout direction reads the alignment (Qt::AlignLeading: the start
// side), whatever the text's own direction. QLabel otherwise places plain text by the direction of its first
// strong letter, so a date or a number that is the whole text (ltr() runs included) would sit on the far side
// of a right-to-left card.
void alignToLayout(QLabel *label, Qt::Alignment alignment = Qt::AlignLeading | Qt::AlignVCenter);
// Re-applies the style sheet after a dynamic property changed.
void repolish(QWidget *w);
// A one-pixel divider line in the outline colour.
QWidget *divider(QWidget *parent = nullptr);

} // namespace ui
