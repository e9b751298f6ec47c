#pragma once
#include <QWidget>

class AppServices;
class AccountCard;
class DeviceCard;
class QScrollArea;

// The section "settings": what an operator can see and change about this installation, as cards that
// follow the services they show. Two columns from the wide width, one list below it.
class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit SettingsScreen(AppServices &services, QWidget *parent = nullptr);

    AccountCard *accountCard() const { return _account; }
    DeviceCard *deviceCard() const { return _device; }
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
    bool _wide = false;
    bool _arranged = false;
};
