/*
 * Builds the whole row in the constructor and keeps no fields; the icon alone registers a redraw
 * with the theme watch.
 */
#include "ui/section_title.h"

#include "ui/theme.h"
#include "ui/text.h"
#include "ui/theme_watch.h"

#include <QHBoxLayout>
#include <QLabel>

using namespace Qt::StringLiterals;

namespace ui {

SectionTitle::SectionTitle(Args args, QWidget *parent) : QWidget(parent)
{
    const Theme &t = currentTheme();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    if (args.icon) {
        auto *icon = icons::label(*args.icon, t.px(22), t.colors.primary, this);
        // The glyph is copied because args ends with the constructor, and the theme is asked for
        // anew so that a later call draws with the size and colour then in force.
        ui::themed(icon, [icon, g = *args.icon] {
            icon->setPixmap(icons::pixmap(g, currentTheme().px(22), currentTheme().colors.primary, icon->devicePixelRatioF()));
        });
        row->addWidget(icon);
    }
    auto *title = new QLabel(args.title, this);
    title->setObjectName(u"sectionTitleText"_s);
    title->setStyleSheet(u"font-size: %1px; font-weight: 900;"_s.arg(t.px(16)));
    row->addWidget(title, 1);
    if (args.trailing)
        row->addWidget(args.trailing);
}

} // namespace ui
