#pragma once
#include <QJsonValue>
#include <QString>

struct CallContext;

// Moves the stock of a tracked product by `change` and logs the movement with the stock before and after;
// a product that is gone or not tracked is left alone. Runs inside the caller's transaction.
void moveTrackedStock(CallContext &ctx, const QString &tenant, const QString &productId, double change,
                      const QString &type, const QJsonValue &reason, const QJsonValue &orderId);
