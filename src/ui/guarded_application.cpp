/*
 * Wraps event delivery so that an escaping exception is recorded with the event's type and the
 * receiver's class, then shown as an error.
 */
#include "ui/guarded_application.h"

#include "core/background.h"
#include "ui/snack.h"

#include <QWidget>

using namespace Qt::StringLiterals;

namespace ui {

GuardedApplication::GuardedApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject *receiver, QEvent *event)
{
    std::exception_ptr failure;
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        failure = std::current_exception();
    }
    background::record(u"event "_s + QString::number(int(event->type())) + u" for "_s
                           + QString::fromLatin1(receiver->metaObject()->className()),
                       failure);
    // With no active window the receiver's own window is used; for a receiver that is not a widget
    // it stays null.
    QWidget *front = QApplication::activeWindow();
    if (!front && receiver->isWidgetType())
        front = static_cast<QWidget *>(receiver)->window();
    showSnack(front, u"حدث خطأ غير متوقع ولم تكتمل العملية — حاول مرة أخرى"_s, true);
    // Reports the event as not handled, since its handler did not finish.
    return false;
}

} // namespace ui
