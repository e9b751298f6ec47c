// The program: prepares the process, opens the window and runs the application module in it until the
// window is closed.
#include "root/tarvo_app.h"
#include "build_config.h"
#include "core/background.h"
#include "engine_window.h"
#include "main.h"
#include "printing/system_font_config.h"
#include "ui/guarded_application.h"

#include <QTimer>

#ifdef Q_OS_WIN
#include "windows_platform.h"
#endif

using namespace Qt::StringLiterals;

namespace {

QCoro::Task<> startModule(EngineWindow *window)
{
    TarvoApp *root = nullptr;
    try {
        root = co_await tarvo::start(window);
    } catch (...) {
        background::record(u"start-up"_s, std::current_exception());
    }
    if (!root) {
        QCoreApplication::exit(1);
        co_return;
    }
    window->attachContent(root);
    // Shown only once the first page is in place.
    window->show();
}

} // namespace

int main(int argc, char **argv)
{
    fonts::startReadingSystemFontConfig();
#ifdef Q_OS_WIN
    winplatform::attachConsole();
    winplatform::initCom();
#endif
    // The data folder lies under the company and product names.
    QCoreApplication::setOrganizationName(u"Tarvo"_s);
    QCoreApplication::setApplicationName(u"Tarvo"_s);
    QCoreApplication::setApplicationVersion(QString::fromLatin1(build::version));
    int code = 1;
    {
        ui::GuardedApplication app(argc, argv);
        app.setQuitOnLastWindowClosed(false);
        EngineWindow window;
        if (window.create(u"تارفو - Tarvo"_s, QPoint(10, 10), QSize(1366, 820))) {
            window.setQuitWhenClosed(true);
            // The module starts inside the running loop, so a failed start can end it with exit code 1.
            QTimer::singleShot(0, &window, [&window] { background::spawn(u"start"_s, [&window] { return startModule(&window); }); });
            code = app.exec();
        }
    }
#ifdef Q_OS_WIN
    winplatform::uninitCom();
#endif
    return code;
}
