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
    return start(window, {});
}

QCoro::Task<TarvoApp *> start(QWidget *window, AppServicesOptions options)
{
    // The font database fills and the mark decodes on workers while the services open and the root takes
    // its language and theme. The first page is the first to lay out text (a line edit does as it is made),
    // so it is made once the faces are in, and the first to draw the logo, so it is shown once the mark is in
    // too.
    QFuture<bool> faces = fonts::startRegisteringAppFonts();
    QFuture<void> mark = ui::TarvoLogo::startDecodingMark();
    std::unique_ptr<AppServices> services = co_await AppServices::create(std::move(options));
    // The services outlive every screen: the application object deletes them last.
    services->setParent(QCoreApplication::instance());
    // Made in the window: a finished root moved into it would have the application's style sheet given
    // again to every widget of its first page.
    TarvoApp *root = new TarvoApp(*services.release(), window, TarvoApp::FirstPage::later);
    co_await faces;
    root->showFirstPage();
    co_await mark;
    co_return root;
}

} // namespace tarvo
