/*
 * Takes pictures of widgets once nothing in their window moves. Saving a screenshot goes through a
 * grab, which first turns the event loop until the window has been quiet for several turns; the
 * two-theme version repeats that after each theme change. A window that never settles is reported
 * as a test failure naming the last thing seen moving.
 */
#include "support/screenshot.h"

#include "support/run_task.h"
#include "ui/async_view.h"
#include "ui/spinner.h"
#include "ui/theme_watch.h"

#include <QAbstractAnimation>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QPixmap>
#include <QWidget>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace testing_support {
namespace {

// Builds text such as "QLabel title in QWidget page" for the failure message; an object without a
// name gives just its class.
QString describe(const QObject *o)
{
    QString out = QString::fromLatin1(o->metaObject()->className());
    if (!o->objectName().isEmpty())
        out += u" "_s + o->objectName();
    if (const QObject *p = o->parent())
        out += u" in "_s + QString::fromLatin1(p->metaObject()->className()) + u" "_s + p->objectName();
    return out;
}

// What keeps the window from being still, or nothing.
QString moving(QWidget *window)
{
    // The search goes through all descendants, and the first running animation found is reported,
    // ahead of loads and spinners.
    for (const QAbstractAnimation *a : window->findChildren<QAbstractAnimation *>())
        if (a->state() == QAbstractAnimation::Running)
            return u"animation "_s + describe(a);
    // Hidden views are passed over, so a load on a page that is not shown does not hold up the
    // picture.
    for (const ui::AsyncViewBase *v : window->findChildren<ui::AsyncViewBase *>())
        if (v->isVisible() && v->loading())
            return u"loading "_s + describe(v);
    for (const ui::Spinner *s : window->findChildren<ui::Spinner *>())
        if (s->isVisible())
            return u"spinner "_s + describe(s);
    return {};
}

} // namespace

bool waitUntilStill(QWidget *w, int timeoutMs)
{
    QWidget *window = w->window();
    // Still for several turns in a row: the end of one step often queues the next (a load's answer builds
    // the page, which starts its own load or fade).
    int stillTurns = 0;
    QString last;
    const bool still = waitUntil(
        [&] {
            // processEvents leaves deferred deletions undone, so they are sent here; otherwise
            // moving() could still find an object that is about to go.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::sendPostedEvents();
            last = moving(window);
            // One moving turn starts the count again: four quiet turns and then a spinner give 0,
            // not 4.
            stillTurns = last.isEmpty() ? stillTurns + 1 : 0;
            // At least 5 rather than exactly 5, because waitUntil asks once more after its loop,
            // when the count may already be 6.
            return stillTurns >= 5;
        },
        timeoutMs);
    if (!still)
        ADD_FAILURE() << "the screen did not come to rest before its picture: " << last.toStdString();
    return still;
}

QImage stillGrab(QWidget *w)
{
    // The picture is taken even when the wait fails; the failure is already recorded by then.
    waitUntilStill(w);
    return w->grab().toImage();
}

void saveScreenshot(QWidget *w, const QString &name)
{
    const QImage shot = stillGrab(w);
    const QString dir = QStringLiteral(TARVO_TEST_ARTIFACTS);
    QDir().mkpath(dir);
    const QString file = dir + u"/"_s + name + u".png"_s;
    EXPECT_TRUE(shot.save(file)) << file.toStdString();
}

void useTheme(Brightness brightness)
{
    ui::applyTheme(buildTheme(brightness));
    QCoreApplication::processEvents();
}

void saveScreenshots(QWidget *w, const QString &name)
{
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        useTheme(b);
        w->update();
        saveScreenshot(w, name + (b == Brightness::dark ? u"-dark"_s : u"-light"_s));
    }
    useTheme(Brightness::light);
}

} // namespace testing_support
