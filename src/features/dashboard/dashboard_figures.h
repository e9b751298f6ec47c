#pragma once
// The dashboard's rules without widgets: the range bounds on the UTC+3 business clock, the figures of the
// tiles, the hourly slots and bar heights, and the greeting. `now` is always passed in.
#include "services/sales_service.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// Range keys in the selector's order: "today", "yesterday", "week", "month".
const QStringList &dashboardRanges();

struct DashBounds {
    QDateTime from;
    QDateTime to;
};
// The UTC instants of a range: from 00:00 UTC+3 of its first day to a minute past now (yesterday: to
// today's 00:00 UTC+3). An unknown key is today.
DashBounds dashboardBounds(const QString &range, const QDateTime &now);
// 00:00 UTC+3 of now's business day, as a UTC instant.
QDateTime businessDayStart(const QDateTime &now);

struct DashFigures {
    double sales = 0;
    qint64 count = 0;
    double vat = 0;
    double average = 0;
};
// Sales, count, VAT and average invoice: from this device's own sales when the map is empty and the range
// is today, else from the map.
DashFigures dashboardFigures(const QJsonObject &m, const QString &range, const TodayFigures &local);

// 24 totals by hour; an entry whose hour is outside 0..23 is skipped, a later one for an hour replaces an
// earlier one.
QList<double> hourSlots(const QList<QJsonObject> &byHour);
// The height of a bar in logical pixels, 2 to 100.
int barHeight(double slot, double max);

// "صباح الخير، ريم" before noon at UTC+3, "مساء الخير، ..." from noon; the greeting alone without a name.
QString dashboardGreeting(const QDateTime &now, const std::optional<QString> &name);
