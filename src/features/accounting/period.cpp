/*
 * Works out calendar quarters and custom ranges as periods, with their keys and labels.
 */
#include "features/accounting/period.h"

#include "core/format.h"

using namespace Qt::StringLiterals;

namespace {
Period quarter(int year, int index)
{
    static const char *names[] = {"الأول", "الثاني", "الثالث", "الرابع"};
    const int n = index + 1;
    // The third quarter, index 2, gives n = 3 and runs from month 7 to month 9.
    const QDate start(year, 3 * n - 2, 1);
    const QDate lastMonth(year, 3 * n, 1);
    return {u"%1-Q%2"_s.arg(year).arg(n),
            u"الربع "_s + QString::fromUtf8(names[index]) + QLatin1Char(' ') + QString::number(year),
            start, QDate(year, 3 * n, lastMonth.daysInMonth())};
}
} // namespace

QString Period::reportKey(const QString &kind) const
{
    return kind + QLatin1Char('_') + isoDate(start) + QLatin1Char('_') + isoDate(end);
}

Period Period::custom(const QDate &start, const QDate &end)
{
    return {u"custom"_s, ltr(isoDate(start)) + u" ← "_s + ltr(isoDate(end)), start, end};
}

QList<Period> quarters(const QDate &today)
{
    const int q0 = (today.month() - 1) / 3;
    QList<Period> out;
    for (int i = 0; i < 6; ++i) {
        const int q = q0 - i;
        // Steps back over the year's start: in February 2026 q0 is 0, so i = 1 gives q = -1, year
        // 2026 + (-4) / 4 = 2025 and index 3, the last quarter of 2025.
        const int year = q >= 0 ? today.year() : today.year() + (q - 3) / 4;
        const int index = ((q % 4) + 4) % 4;
        out << quarter(year, index);
    }
    return out;
}
