#pragma once
// The orders section, "الفواتير": this device's sales with their upload queue, and the invoices on the
// server. The server tab is made the first time it is chosen, so its list loads only when asked for.
#include <QWidget>

class AppServices;
class DeviceSales;
class QStackedWidget;
class QTabBar;
class ServerOrders;

class OrdersScreen : public QWidget {
    Q_OBJECT
public:
    explicit OrdersScreen(AppServices &services, QWidget *parent = nullptr);

    QTabBar *tabs() const { return _tabs; }
    DeviceSales *deviceTab() const { return _device; }
    // None until the tab was first chosen.
    ServerOrders *serverTab() const { return _server; }

private:
    void _show(int tab);

    AppServices &_services;
    QTabBar *_tabs;
    QStackedWidget *_pages;
    DeviceSales *_device;
    ServerOrders *_server = nullptr;
};
