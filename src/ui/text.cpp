/*
 * Helpers that style widgets mostly through dynamic properties, which the application style sheet
 * selects on.
 */
#include "ui/text.h"

#include <QFrame>
#include <QLabel>
#include <QStyle>

namespace ui {

void repolish(QWidget *w)
{
    // Qt does not re-evaluate property selectors when a property changes, so the rules are dropped
    // and matched anew.
    w->style()->unpolish(w);
    w->style()->polish(w);
    w->update();
}

void setTextRole(QWidget *w, const char *role)
{
    w->setProperty("textRole", QString::fromLatin1(role));
    repolish(w);
}

void setMuted(QWidget *w, bool muted)
{
    w->setProperty("muted", muted);
    repolish(w);
}

QLabel *label(const QString &text, const char *role, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setProperty("textRole", QString::fromLatin1(role));
    return l;
}

void alignToLayout(QLabel *label, Qt::Alignment alignment)
{
    // Resolved once: in a right-to-left label AlignLeading becomes an absolute AlignRight, and a
    // later direction change needs another call.
    label->setAlignment(QStyle::visualAlignment(label->layoutDirection(), alignment));
}

QWidget *divider(QWidget *parent)
{
    auto *f = new QFrame(parent);
    f->setProperty("divider", true);
    f->setFixedHeight(1);
    return f;
}

} // namespace ui
