#pragma once
// One alert of the alerts list: from the server, or built on the device about its own unsent sales.
#include <QJsonObject>
#include <QString>
#include <optional>

struct AppAlert {
    QString type() const;                  // empty when absent
    QString title() const;                 // empty when absent
    QString body() const;                  // empty when absent
    QString severity() const;              // "info" when absent
    std::optional<QString> key() const;    // identity for de-duplication
    std::optional<QString> route() const;  // a back-office route such as "/orders"
    // "critical" 3, "warning" 2, anything else 1.
    int rank() const;

    QJsonObject json;
};
