/*
 * Builds one line of a settings card, a plain label and a bold value, as a widget that the caller
 * places.
 */
#include "features/settings/setting_row.h"

#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace settings {

QWidget *row(const QString &label, const QString &value, bool ltr, const QString &valueName, QWidget *parent)
{
    const Theme &t = currentTheme();
    auto *w = new QWidget(parent);
    auto *line = new QHBoxLayout(w);
    line->setContentsMargins(0, 3, 0, 3);
    line->setSpacing(8);
    auto *name = new QLabel(label, w);
    name->setStyleSheet(u"font-size: %1px;"_s.arg(t.px(13)));
    auto *shown = new QLabel(value, w);
    shown->setObjectName(valueName);
    shown->setStyleSheet(u"font-size: %1px; font-weight: 700;"_s.arg(t.px(13)));
    // Lets the user select the value with the mouse, to copy a number or code.
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (ltr)
        shown->setLayoutDirection(Qt::LeftToRight);
    line->addWidget(name);
    // The stretch takes the spare width, which pushes the value to the far end.
    line->addStretch(1);
    line->addWidget(shown);
    return w;
}

} // namespace settings
