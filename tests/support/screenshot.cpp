#include "support/screenshot.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace testing_support {
void saveScreenshot(QWidget *w, const QString &name)
{
    const QString dir = QStringLiteral(TARVO_TEST_ARTIFACTS);
    QDir().mkpath(dir);
    w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}
} // namespace testing_support
