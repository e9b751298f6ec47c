#pragma once
// The terminal's open cash-drawer shift, as the server's map.
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <optional>

struct OpenShift {
    QString id() const;
    int64_t orders() const; // invoices uploaded in the shift
    double openingCash() const;
    std::optional<QDateTime> startTime() const;
    std::optional<QString> openedBy() const;

    QJsonObject json;
};
