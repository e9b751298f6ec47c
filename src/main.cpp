#include "main.h"

#include "root/tarvo_app.h"
#include "app/app_services.h"
#include "core/secure_box.h"
#include "printing/fonts.h"
#include "services/desktop_notifier.h"

#include <QCoreApplication>
#include <QCoroFuture>

namespace tarvo {

QCoro::Task<TarvoApp *> start()
{
    // The font database fills on a worker while the services open: the first page is the first to draw
    // text, and it is made once the faces are in.
    QFuture<bool> faces = fonts::startRegisteringAppFonts();
    std::unique_ptr<AppServices> services = co_await AppServices::create();
    co_await faces;
    // The services outlive every screen: the application object deletes them last.
    services->setParent(QCoreApplication::instance());
    co_return new TarvoApp(*services.release());
}

} // namespace tarvo
