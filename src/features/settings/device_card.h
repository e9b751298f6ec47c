#pragma once
#include "ui/card.h"

#include <QCoroTask>
#include <optional>

class AppServices;

// This device's registration, numbering and sync state, with the manual full sync.
class DeviceCard : public ui::Card {
    Q_OBJECT
public:
    explicit DeviceCard(AppServices &services, QWidget *parent = nullptr);
    void rebuild();
    bool syncing() const { return _syncing; }

    // The last invoice number taken on this device ("—" before the first).
    static QString lastInvoiceText(const std::optional<QString> &code, qint64 nextSeq);

private:
    QCoro::Task<> _sync();

    AppServices &_services;
    bool _syncing = false;
};
