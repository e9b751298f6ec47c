// Runs the program's application object with a widget whose event handler throws: the program must keep
// running, log the failure and show it as an error. Prints what it saw and exits 0 when it got there.
#include "core/background.h"
#include "ui/guarded_application.h"
#include "ui/snack.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <stdexcept>

namespace {

class Throwing : public QWidget {
protected:
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::User)
            throw std::overflow_error("amount beyond 64-bit halalas");
        return QWidget::event(e);
    }
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::GuardedApplication app(argc, argv);
    Throwing window;
    window.resize(400, 300);
    window.show();
    int delivered = 0;
    QTimer::singleShot(0, &window, [&] {
        // Once through the event queue and once sent directly: both reach the handler through notify.
        QCoreApplication::postEvent(&window, new QEvent(QEvent::User));
        QEvent direct(QEvent::User);
        QCoreApplication::sendEvent(&window, &direct);
        ++delivered;
    });
    QTimer::singleShot(200, &app, [&] {
        std::printf("delivered %d\nsnack %s\nlogged %s\n", delivered, qPrintable(ui::shownSnack(&window)),
                    qPrintable(background::lastError()));
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    return app.exec();
}
