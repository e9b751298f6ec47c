#include "support/app_harness.h"

#include "app/app_services.h"
#include "core/api.h"
#include "printing/printer_service.h"
#include "services/alerts_service.h"
#include "services/catalog_sync.h"
#include "services/desktop_notifier.h"
#include "services/sales_service.h"
#include "services/session_service.h"
#include "support/memory_secret_backend.h"
#include "support/run_task.h"
#include "ui/modal_dialog.h"
#include "ui/print_dialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QNetworkReply>
#include <QTest>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace testing_support {
namespace {

// Screens are tested without desktop notifications.
class NoNotifications : public DesktopNotifier {
public:
    QCoro::Task<bool> init(NotificationIdentity) override { co_return false; }
    QCoro::Task<bool> show(int, QString, QString, QString) override { co_return false; }
};

bool modalDialogShown()
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *d = qobject_cast<ui::ModalDialog *>(top); d && d->isVisible())
            return true;
        for (ui::ModalDialog *d : top->findChildren<ui::ModalDialog *>())
            if (d->isVisible())
                return true;
    }
    return false;
}

} // namespace

AppHarness::AppHarness(BackOfficeProcess::Config config) : bo(config)
{
    AppServicesOptions o;
    o.dataDir = _dir.path() + u"/tarvo_data"_s;
    o.apiBase = bo.base();
    o.extraCa = bo.caCerts();
    o.secrets = std::make_unique<MemorySecretBackend>();
    o.notifier = std::make_unique<NoNotifications>();
    _services = runTask(AppServices::create(std::move(o)));
    // As the root widget does in the program.
    _services->printer().setChooser([](QPrinter &printer) { return ui::choosePrinter(printer); });
}

AppHarness::~AppHarness()
{
    settle();
}

void AppHarness::settle()
{
    // Work that the services started without waiting ends before a test goes on or the services go: the
    // tenant's documents loading after an unlock (the first sync follows it), syncs, uploads and screens'
    // own loads. A coroutine still waiting for an answer when the services go would never end, and its
    // frame would show as a leak. One step may start the next a turn later, so quiet is taken as quiet
    // three times in a row, some turns of the event loop apart; a busy machine can take long over it all.
    const auto quiet = [this] {
        const bool loading = _services->session().stage() == SessionStage::unlocked && !_services->ready();
        return !loading && !_services->syncing() && !_services->catalogSync().syncing() && !_services->sales().busy()
            && _services->api().findChildren<QNetworkReply *>().isEmpty();
    };
    QElapsedTimer total;
    total.start();
    for (int calm = 0; calm < 3 && total.elapsed() < 180000;) {
        waitUntil(quiet, 120000);
        QTest::qWait(50);
        calm = quiet() ? calm + 1 : 0;
    }
}

void AppHarness::signInDemo()
{
    const ActionResult signedIn = runTask(_services->session().login(bo.demoEmail(), bo.demoPassword()));
    if (!signedIn)
        throw std::runtime_error(signedIn.text().toStdString());
}

void AppHarness::unlock(const QString &pin)
{
    const ActionResult unlocked = runTask(_services->session().unlock(pin));
    if (!unlocked)
        throw std::runtime_error(unlocked.text().toStdString());
    if (!waitUntil([this] { return _services->ready(); }, 120000))
        throw std::runtime_error("tenant not ready");
    settle();
}

void AppHarness::dismissFirstRunPrompts()
{
    // "Later" on the notifications question holds for the rest of the run, as in the program.
    static bool notificationsPutOff = false;
    int prompts = 0;
    if (_services->ready()) {
        // The shell asks about notifications only where the system shows them.
        const bool notifications = !_services->alerts().asked() && !notificationsPutOff && _services->alerts().ready();
        prompts = (_services->needsBranchChoice() ? 1 : 0) + (notifications ? 1 : 0);
        notificationsPutOff = notificationsPutOff || notifications;
    }
    for (; prompts > 0 && waitUntil(modalDialogShown, 30000); --prompts)
        ui::dismissAllDialogs();
    QCoreApplication::processEvents();
}

} // namespace testing_support
