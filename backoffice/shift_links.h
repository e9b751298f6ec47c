#pragma once
// Which shift an order was sold in (orders uploaded from a till carry the open shift's id).
#include <QString>

class Db;

// Links the order to the shift when that shift is open in the tenant; otherwise nothing.
void linkOrderToShift(Db &db, const QString &tenant, const QString &orderId, const QString &shiftId);
