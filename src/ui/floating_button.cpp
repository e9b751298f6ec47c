/*
 * Keeps a button in a bottom corner of its parent without a layout. It filters the parent's events
 * and, on each resize or show, places itself again and rises above its siblings. The click runs
 * the given function, which must not be empty.
 */
#include "ui/floating_button.h"

#include "ui/theme.h"
#include "ui/theme_watch.h"

#include <QEvent>

using namespace Qt::StringLiterals;

namespace ui {

FloatingButton::FloatingButton(const QString &label, icons::Glyph icon, std::function<void()> onPressed, QWidget *parent)
    : QPushButton(label, parent)
{
    setObjectName(u"fab"_s);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QPushButton::clicked, this, [onPressed = std::move(onPressed)] { onPressed(); });
    ui::themed(this, [this, icon] {
        const ThemeColors &c = currentTheme().colors;
        setIcon(icons::icon(icon, c.onPrimary, 22));
        setStyleSheet(u"QPushButton#fab { border-radius: 16px; min-height: 56px; padding: 0px 20px; "
                                     "background-color: %1; color: %2; }"_s
                          .arg(c.primary.name(), c.onPrimary.name()));
    });
    // Without a parent there is nothing to follow, and _place returns at once.
    if (parent)
        parent->installEventFilter(this);
    _place();
    raise();
}

bool FloatingButton::eventFilter(QObject *o, QEvent *e)
{
    if (o == parentWidget() && (e->type() == QEvent::Resize || e->type() == QEvent::Show)) {
        _place();
        raise();
    }
    return QPushButton::eventFilter(o, e);
}

void FloatingButton::_place()
{
    if (!parentWidget())
        return;
    // The size must be settled first, as the position depends on it: a 140 by 56 button in an 800
    // by 600 parent goes to x 644, or 16 right to left, and y 528.
    adjustSize();
    const QRect area = parentWidget()->rect();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int x = rtl ? 16 : area.width() - width() - 16;
    move(x, area.height() - height() - 16);
}

} // namespace ui
