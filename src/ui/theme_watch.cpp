#include "ui/theme_watch.h"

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
    QObject::connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, owner, std::move(apply));
}

void themeChanged()
{
    emit ThemeNotifier::instance().changed();
}

} // namespace ui

#include "theme_watch.moc"
