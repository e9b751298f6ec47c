#pragma once
// The detail sheet of an invoice on the server: sent again to the authority through the server, previewed
// and printed, and returned from by an operator who may make returns. `onChanged` reloads the list behind.
#include "features/orders/detail_scaffold.h"

#include <QJsonObject>
#include <QCoroTask>
#include <functional>

class AppServices;

class OrderDetail : public DetailScaffold {
    Q_OBJECT
public:
    OrderDetail(QWidget *context, AppServices &services, QJsonObject order, std::function<void()> onChanged);

    const QJsonObject &order() const { return _o; }
    bool sending() const { return _sending; }
    QCoro::Task<> resend();

private:
    void _rebuild();

    AppServices &_services;
    QJsonObject _o;
    std::function<void()> _onChanged;
    bool _sending = false;
};
