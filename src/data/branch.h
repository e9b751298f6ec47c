#pragma once
// One branch of the tenant.
#include <QJsonObject>
#include <QString>

struct Branch {
    explicit Branch(const QJsonObject &row);

    QString id;
    QString name; // "فرع" when the row has none
};
