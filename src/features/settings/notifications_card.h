#pragma once
#include "ui/card.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <utility>

class AppServices;

// Which desktop notifications the till shows: on or off, quiet hours, and one choice per alert type.
class NotificationsCard : public ui::Card {
    Q_OBJECT
public:
    explicit NotificationsCard(AppServices &services, QWidget *parent = nullptr);
    void rebuild();

    // Alert type key and label, in the order listed.
    static const QList<std::pair<QString, QString>> &alertTypes();

private:
    QCoro::Task<> _setEnabled(bool on);

    AppServices &_services;
};
