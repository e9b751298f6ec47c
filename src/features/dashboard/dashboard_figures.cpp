/*
 * Holds the dashboard's arithmetic as plain functions, so each result depends only on the
 * arguments passed in. Business days come from shifting UTC by a fixed offset, taking the date and
 * shifting back, which keeps the device's own time zone out of it. The bounds go to the server as
 * the period asked for, and the map that comes back is turned into tile figures, hour slots and
 * bar heights.
 */
#include "features/dashboard/dashboard_figures.h"

#include "core/api.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
constexpr qint64 kBusinessOffset = 3 * 3600;
}

const QStringList &dashboardRanges()
{
    static const QStringList keys{u"today"_s, u"yesterday"_s, u"week"_s, u"month"_s};
    return keys;
}

QDateTime businessDayStart(const QDateTime &now)
{
    // For example, 22:30 UTC on 4 May shifts to 01:30 on 5 May, and the midnight of 5 May shifts
    // back to 21:00 UTC on 4 May.
    const QDate day = now.toUTC().addSecs(kBusinessOffset).date();
    return QDateTime(day, QTime(0, 0), Qt::UTC).addSecs(-kBusinessOffset);
}

DashBounds dashboardBounds(const QString &range, const QDateTime &now)
{
    const QDateTime utc = now.toUTC();
    const QDateTime dayStart = businessDayStart(utc);
    const QDateTime soon = utc.addSecs(60);
    if (range == "yesterday"_L1)
        return {dayStart.addDays(-1), dayStart};
    // Six days back plus today makes seven business days.
    if (range == "week"_L1)
        return {dayStart.addDays(-6), soon};
    if (range == "month"_L1) {
        const QDate k = utc.addSecs(kBusinessOffset).date();
        return {QDateTime(QDate(k.year(), k.month(), 1), QTime(0, 0), Qt::UTC).addSecs(-kBusinessOffset), soon};
    }
    return {dayStart, soon};
}

DashFigures dashboardFigures(const QJsonObject &m, const QString &range, const TodayFigures &local)
{
    DashFigures f;
    // Any other range with an empty map comes out as zeros.
    if (m.isEmpty() && range == "today"_L1) {
        f.sales = local.sales;
        f.count = local.count;
        f.vat = local.vat;
    } else {
        f.sales = numberOf(m.value("sales"_L1));
        f.count = intOf(m.value("count"_L1));
        f.vat = numberOf(m.value("vat"_L1));
    }
    f.average = f.count == 0 ? 0 : f.sales / double(f.count);
    return f;
}

QList<double> hourSlots(const QList<QJsonObject> &byHour)
{
    QList<double> hours(24, 0.0);
    for (const QJsonObject &e : byHour) {
        const qint64 h = intOf(e.value("h"_L1));
        if (h < 0 || h > 23)
            continue;
        hours[int(h)] = numberOf(e.value("total"_L1));
    }
    return hours;
}

int barHeight(double slot, double max)
{
    if (max <= 0)
        return 2;
    // A base of 2 keeps an hour without sales visible: slot 50 of max 200 gives 2 + int(24.5) =
    // 26.
    return 2 + int(std::clamp(slot, 0.0, max) * 98.0 / max);
}

QString dashboardGreeting(const QDateTime &now, const std::optional<QString> &name)
{
    const int hour = now.toUTC().addSecs(kBusinessOffset).time().hour();
    QString text = (hour >= 12 ? u"مساء الخير"_s : u"صباح الخير"_s) + u"، "_s + name.value_or(QString());
    text = text.trimmed();
    // With no name, trimming leaves the separating comma at the end.
    if (text.endsWith(u'،'))
        text.chop(1);
    return text;
}
