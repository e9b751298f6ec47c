/*
 * Puts a theme in force and has themed controls restyle themselves through one process-wide
 * signal.
 */
#include "ui/theme_watch.h"

#include "ui/popup_corners.h"
#include "ui/theme.h"

#include <QApplication>
#include <QObject>

namespace ui {
namespace {

class ThemeNotifier : public QObject {
    Q_OBJECT
public:
    static ThemeNotifier &instance()
    {
        static ThemeNotifier n;
        return n;
    }

signals:
    void changed();
};

} // namespace

void themed(QObject *owner, std::function<void()> apply)
{
    apply();
    // With owner as the connection's context, Qt drops the connection when owner is destroyed, so
    // apply may capture it.
    QObject::connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, owner, std::move(apply));
}

void themeChanged()
{
    emit ThemeNotifier::instance().changed();
}

void applyTheme(const Theme &theme)
{
    // Comes before themeChanged() because callbacks such as StatusChip's read currentTheme().
    setCurrentTheme(theme);
    QApplication::setPalette(theme.palette);
    QApplication::setFont(theme.font);
    qApp->setStyleSheet(theme.styleSheet);
    roundDropDownPopups();
    themeChanged();
}

} // namespace ui

#include "theme_watch.moc"
