#include "main.h"

#include "root/tarvo_app.h"
#include "app/app_services.h"
#include "core/secure_box.h"
#include "services/desktop_notifier.h"

#include <QCoreApplication>

namespace tarvo {

QCoro::Task<TarvoApp *> start()
{
    std::unique_ptr<AppServices> services = co_await AppServices::create();
    // The services outlive every screen: the application object deletes them last.
    services->setParent(QCoreApplication::instance());
    co_return new TarvoApp(*services.release());
}

} // namespace tarvo
