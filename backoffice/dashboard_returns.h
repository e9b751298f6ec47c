#pragma once
// The returns side of the dashboard's figures: the credit notes issued inside an interval of time.
#include <QDateTime>
#include <QString>
#include <optional>

class Db;

struct ReturnsTotal {
    int count = 0;
    double total = 0;
};

// Credit notes created at or after `from` and before `to`, of one branch or of all.
ReturnsTotal returnsBetween(Db &db, const QString &tenant, const QDateTime &from, const QDateTime &to,
                            const std::optional<QString> &branch);
