/*
 * Puts a two-tab bar over a stack of pages, where the device page is built with the screen and the
 * server page by _show() on the first choice of its tab, both being kept from then on.
 */
#include "features/orders/orders_screen.h"

#include "app/app_services.h"
#include "features/orders/device_sales.h"
#include "features/orders/server_orders.h"
#include "ui/section_app_bar.h"

#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

OrdersScreen::OrdersScreen(AppServices &services, QWidget *parent) : QWidget(parent), _services(services)
{
    setObjectName(u"ordersScreen"_s);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    _tabs = new QTabBar(this);
    _tabs->setObjectName(u"ordersTabs"_s);
    _tabs->setExpanding(true);
    _tabs->addTab(u"فواتير هذا الجهاز"_s);
    _tabs->addTab(u"كل الفواتير"_s);
    col->addWidget(new ui::SectionAppBar(services.syncStatus(), {.title = u"الفواتير"_s, .bottom = _tabs}, this));

    _pages = new QStackedWidget(this);
    _device = new DeviceSales(services, _pages);
    _pages->addWidget(_device);
    col->addWidget(_pages, 1);
    // Connected last: adding the first tab makes it current and emits currentChanged, which would
    // reach _show() before _pages exists.
    connect(_tabs, &QTabBar::currentChanged, this, &OrdersScreen::_show);
}

void OrdersScreen::_show(int tab)
{
    if (tab == 1 && !_server) {
        _server = new ServerOrders(_services, _pages);
        _pages->addWidget(_server);
    }
    _pages->setCurrentWidget(tab == 1 ? static_cast<QWidget *>(_server) : _device);
}
