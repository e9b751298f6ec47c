/*
 * Lets a widget reach the navigation of its window without holding a pointer: the static calls
 * find the object by name, then use the two callbacks given at construction.
 */
#include "ui/shell_nav.h"

#include <QWidget>

using namespace Qt::StringLiterals;

namespace ui {

ShellNav::ShellNav(Allowed allowed, Open open, QObject *parent)
    : QObject(parent), _allowed(std::move(allowed)), _open(std::move(open))
{
    // of() searches for this very name; if the two differ, go() does nothing and canSection() is
    // false.
    setObjectName(u"shellNav"_s);
}

void ShellNav::setCurrent(const QString &id)
{
    if (_current == id)
        return;
    _current = id;
    emit currentChanged(id);
}

ShellNav *ShellNav::of(const QWidget *context)
{
    // Dialogs and sheets cover the window rather than sit inside the shell, so the window is searched.
    return context ? context->window()->findChild<ShellNav *>(u"shellNav"_s) : nullptr;
}

void ShellNav::go(const QWidget *context, const QString &id)
{
    ShellNav *nav = of(context);
    // _current is not touched here; it changes only through setCurrent.
    if (nav && nav->allows(id))
        nav->_open(id);
}

std::optional<QString> ShellNav::currentOf(const QWidget *context)
{
    ShellNav *nav = of(context);
    return nav ? std::optional<QString>(nav->current()) : std::nullopt;
}

bool canSection(const QWidget *context, const QString &id)
{
    ShellNav *nav = ShellNav::of(context);
    return nav && nav->allows(id);
}

} // namespace ui
