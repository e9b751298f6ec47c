#pragma once
#include <QJsonObject>
#include <QString>
#include <optional>

// The tenant account of the signed-in user, as the server's my_account returned it.
struct Account {
    QJsonObject json;

    QString name() const;
    std::optional<QString> tenantId() const;
    std::optional<QString> role() const;
    std::optional<QString> email() const;
    std::optional<QString> accountNumber() const;
};
