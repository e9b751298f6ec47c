#include "support/screenshot.h"

#include "ui/theme_watch.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace testing_support {
void saveScreenshot(QWidget *w, const QString &name)
{
    const QString dir = QStringLiteral(TARVO_TEST_ARTIFACTS);
    QDir().mkpath(dir);
    w->grab().save(dir + QLatin1Char('/') + name + u".png"_s);
}

void useTheme(Brightness b)
{
    const Theme theme = buildTheme(b);
    setCurrentTheme(theme);
    QApplication::setPalette(theme.palette);
    QApplication::setFont(theme.font);
    qApp->setStyleSheet(theme.styleSheet);
    ui::themeChanged();
    QCoreApplication::processEvents();
}

void saveScreenshots(QWidget *w, const QString &name)
{
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        useTheme(b);
        w->update();
        QCoreApplication::processEvents();
        saveScreenshot(w, name + (b == Brightness::dark ? u"-dark"_s : u"-light"_s));
    }
    useTheme(Brightness::light);
}
} // namespace testing_support
