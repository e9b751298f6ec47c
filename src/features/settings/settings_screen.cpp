/*
 * Lays out the settings cards in a scrolling page, in two columns when wide and one when narrow,
 * and refreshes them when the services change. The cards are made once and live as long as the
 * screen; only the page around them is replaced, so what they hold survives a change of width.
 * Change signals from the services go through one gate to _rebuild, which redraws the cards that
 * show service data.
 */
#include "features/settings/settings_screen.h"

#include "app/app_services.h"
#include "features/settings/account_card.h"
#include "features/settings/device_card.h"
#include "features/settings/notifications_card.h"
#include "features/settings/printer_card.h"
#include "features/settings/privacy_card.h"
#include "features/settings/security_card.h"
#include "printing/printer_service.h"
#include "services/alerts_service.h"
#include "services/business_profile.h"
#include "services/catalog_sync.h"
#include "services/customer_directory.h"
#include "services/product_catalog.h"
#include "services/connectivity_service.h"
#include "services/device_service.h"
#include "services/sales_service.h"
#include "services/session_service.h"
#include "ui/layout.h"
#include "ui/rebuild_gate.h"
#include "ui/section_app_bar.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

SettingsScreen::SettingsScreen(AppServices &services, QWidget *parent) : QWidget(parent), _services(services)
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(new ui::SectionAppBar(services.syncStatus(), {.title = u"الإعدادات"_s}, this));
    _scroll = new QScrollArea(this);
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    col->addWidget(_scroll, 1);
    _account = new AccountCard(services, this);
    _device = new DeviceCard(services, this);
    _receipt = new PrinterCard(services, false, this);
    _kitchen = new PrinterCard(services, true, this);
    _notifications = new NotificationsCard(services, this);
    _privacy = new PrivacyCard(this);
    _security = new SecurityCard(services, this);
    // Must come after the cards are made, since _arrange uses all of them without null checks.
    _arrange(ui::isWide(this));

    // The signals below share this gate, so a service added to the screen is connected here and
    // not straight to _rebuild.
    _gate = new ui::RebuildGate(this, [this] { _rebuild(); });
    connect(&services, &AppServices::changed, _gate, &ui::RebuildGate::request);
    connect(&services.session(), &SessionService::changed, _gate, &ui::RebuildGate::request);
    connect(&services.device(), &DeviceService::changed, _gate, &ui::RebuildGate::request);
    connect(&services.catalog(), &ProductCatalog::changed, _gate, &ui::RebuildGate::request);
    connect(&services.customers(), &CustomerDirectory::changed, _gate, &ui::RebuildGate::request);
    connect(&services.business(), &BusinessProfile::changed, _gate, &ui::RebuildGate::request);
    connect(&services.catalogSync(), &CatalogSync::changed, _gate, &ui::RebuildGate::request);
    connect(&services.sales(), &SalesService::changed, _gate, &ui::RebuildGate::request);
    connect(&services.printer(), &PrinterService::changed, _gate, &ui::RebuildGate::request);
    connect(&services.alerts(), &AlertsService::changed, _gate, &ui::RebuildGate::request);
    connect(&services.connectivity(), &ConnectivityService::changed, _gate, &ui::RebuildGate::request);
}

void SettingsScreen::_rebuild()
{
    // Tells the gate that the requested rebuild is being handled, before the cards are redrawn.
    _gate->done();
    _account->rebuild();
    _device->rebuild();
    // The printer cards are not refreshed here. They draw from their own working copy and hold
    // text being typed, and they redraw themselves. The privacy card has nothing that changes.
    _notifications->rebuild();
    _security->rebuild();
}

void SettingsScreen::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    const bool wide = ui::isWide(this);
    // The page is replaced only when the width crosses the limit between the two layouts, not on
    // every resize step.
    if (wide != _wide)
        _arrange(wide);
}

void SettingsScreen::_arrange(bool wide)
{
    // `_arranged` lets the first call through even when `wide` equals the starting value of
    // `_wide`; without it that page would never be built.
    if (_arranged && wide == _wide)
        return;
    _arranged = true;
    _wide = wide;
    // The cards move into the new layout; the old page goes with nothing of theirs left in it.
    _account->setParent(nullptr);
    _device->setParent(nullptr);
    _receipt->setParent(nullptr);
    _kitchen->setParent(nullptr);
    _notifications->setParent(nullptr);
    _privacy->setParent(nullptr);
    _security->setParent(nullptr);
    auto *page = new QWidget;
    page->setProperty("transparent", true);
    // nullptr stands for the 14-point gap before the kitchen printer.
    const auto column = [](QVBoxLayout *c, const QList<QWidget *> &entries) {
        // Layout spacing is off, so only the explicit gaps count. A null entry adds 14 + 12 = 26,
        // which in the single column follows the 12 below the receipt printer and makes 38.
        c->setSpacing(0);
        for (QWidget *w : entries) {
            if (w)
                c->addWidget(w);
            else
                c->addSpacing(14);
            c->addSpacing(12);
        }
        // Keeps the cards at the top when the page is taller than they are.
        c->addStretch(1);
    };
    if (wide) {
        auto *row = new QHBoxLayout(page);
        row->setContentsMargins(16, 16, 16, 16);
        row->setSpacing(12);
        auto *first = new QVBoxLayout;
        auto *second = new QVBoxLayout;
        column(first, {_account, _device, _receipt});
        column(second, {nullptr, _kitchen, _notifications, _privacy, _security});
        // The two columns have no parent widget while they are filled; adding them to the row is
        // what makes the page the parent of their cards.
        row->addLayout(first, 1);
        row->addLayout(second, 1);
    } else {
        auto *list = new QVBoxLayout(page);
        list->setContentsMargins(12, 12, 12, 12);
        column(list, {_account, _device, _receipt, nullptr, _kitchen, _notifications, _privacy, _security});
    }
    // takeWidget passes ownership of the old page to the caller, so it is deleted here. The cards
    // must have left it by now or they would be deleted with it. On the first call it returns
    // null, and deleting null does nothing.
    delete _scroll->takeWidget();
    _scroll->setWidget(page);
}
