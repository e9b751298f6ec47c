/*
 * Lays out a badge, a title and, where given, a message and an action in one column. The stretches
 * above and below keep the group centred vertically. The badge is redrawn by its theme callback,
 * since its colours are fixed into the pixmap and style sheet.
 */
#include "ui/empty_state.h"

#include "ui/theme.h"
#include "ui/text.h"
#include "ui/theme_watch.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace ui {

EmptyState::EmptyState(Args args, QWidget *parent) : QWidget(parent), _icon(args.icon)
{
    const Theme &t = currentTheme();
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(10);
    col->addStretch(1);

    const int circle = t.px(76);
    auto *badge = new QLabel(this);
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(circle, circle);
    // The badge keeps the side measured at construction, and half of it as radius makes the square
    // a circle: a side of 76 gives 38.
    ui::themed(badge, [badge, circle, icon = args.icon] {
        const Theme &now = currentTheme();
        badge->setPixmap(icons::pixmap(icon, now.px(36), now.colors.primary, badge->devicePixelRatioF()));
        badge->setStyleSheet(u"background-color: %1; border-radius: %2px;"_s
                                 .arg(now.colors.primaryContainer.name())
                                 .arg(circle / 2));
    });
    col->addWidget(badge, 0, Qt::AlignHCenter);
    col->addSpacing(4);

    _title = new QLabel(args.title, this);
    _title->setObjectName(u"emptyTitle"_s);
    _title->setWordWrap(true);
    _title->setAlignment(Qt::AlignCenter);
    _title->setStyleSheet(u"font-size: %1px; font-weight: 900;"_s.arg(t.px(17)));
    col->addWidget(_title);

    if (!args.message.isEmpty()) {
        _message = ui::label(args.message, textRole::body, this);
        _message->setObjectName(u"emptyMessage"_s);
        _message->setAlignment(Qt::AlignCenter);
        ui::setMuted(_message);
        col->addWidget(_message);
    }
    if (args.action) {
        col->addSpacing(6);
        // The layout makes the action a child of this widget, which then owns it.
        col->addWidget(args.action, 0, Qt::AlignHCenter);
    }
    col->addStretch(1);
}

QString EmptyState::title() const
{
    return _title->text();
}

QString EmptyState::message() const
{
    // No message label exists when the text was empty at construction.
    return _message ? _message->text() : QString();
}

} // namespace ui
