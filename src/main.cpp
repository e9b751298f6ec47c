#include "main.h"

#include "root/tarvo_app.h"
#include "app/app_services.h"
#include "core/secure_box.h"
#include "printing/fonts.h"
#include "services/desktop_notifier.h"
#include "ui/tarvo_logo.h"

#include <QCoreApplication>
#include <QCoroFuture>

namespace tarvo {

QCoro::Task<TarvoApp *> start(QWidget *window)
{
    // The font database fills and the mark decodes on workers while the services open: the first page is
    // the first to draw text and the logo, and it is made once both are in.
    QFuture<bool> faces = fonts::startRegisteringAppFonts();
    QFuture<void> mark = ui::TarvoLogo::startDecodingMark();
    std::unique_ptr<AppServices> services = co_await AppServices::create();
    co_await faces;
    co_await mark;
    // The services outlive every screen: the application object deletes them last.
    services->setParent(QCoreApplication::instance());
    // Made in the window: a finished root moved into it would have the application's style sheet given
    // again to every widget of its first page.
    co_return new TarvoApp(*services.release(), window);
}

} // namespace tarvo
