#pragma once
// The detail sheet of a sale of this device: a failed upload is retried, a synced invoice sent again to the
// authority, the receipt previewed and printed, and a return started. It follows SalesService, so the
// result of a retry or a resend shows in the open sheet.
#include "data/sale.h"
#include "features/orders/detail_scaffold.h"

#include <QCoroTask>

class AppServices;

class SaleDetail : public DetailScaffold {
    Q_OBJECT
public:
    SaleDetail(QWidget *context, AppServices &services, Sale sale);

    const Sale &sale() const { return _sale; }
    QCoro::Task<> retry();
    QCoro::Task<> resend();

private:
    void _rebuild();

    AppServices &_services;
    Sale _sale;
};
