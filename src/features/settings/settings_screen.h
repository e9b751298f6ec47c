#pragma once
#include <QWidget>

class AppServices;
namespace ui {
class RebuildGate;
}
class AccountCard;
class DeviceCard;
class PrinterCard;
class NotificationsCard;
class PrivacyCard;
class SecurityCard;
class QScrollArea;

// The section "settings": what an operator can see and change about this installation, as cards that
// follow the services they show. Two columns from the wide width, one list below it.
class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit SettingsScreen(AppServices &services, QWidget *parent = nullptr);

    AccountCard *accountCard() const { return _account; }
    DeviceCard *deviceCard() const { return _device; }
    PrinterCard *receiptPrinterCard() const { return _receipt; }
    PrinterCard *kitchenPrinterCard() const { return _kitchen; }
    NotificationsCard *notificationsCard() const { return _notifications; }
    SecurityCard *securityCard() const { return _security; }
    bool wideLayout() const { return _wide; }

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void _rebuild();
    void _arrange(bool wide);

    AppServices &_services;
    QScrollArea *_scroll;
    AccountCard *_account;
    DeviceCard *_device;
    PrinterCard *_receipt;
    PrinterCard *_kitchen;
    NotificationsCard *_notifications;
    PrivacyCard *_privacy;
    SecurityCard *_security;
    bool _wide = false;
    bool _arranged = false;
    ui::RebuildGate *_gate = nullptr;
};
