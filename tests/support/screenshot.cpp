#include "support/screenshot.h"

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
} // namespace testing_support
