#pragma once
// Money, quantities and dates written the same way on every screen, receipt and report: ASCII digits,
// a point for decimals and a comma for thousands whatever the interface language, and the fixed UTC+3
// business clock whatever the machine's time zone.
#include <QDate>
#include <QDateTime>
#include <QString>

// 1234.5 -> "1,234.50"; with symbol, " " and the riyal sign follow. The sign comes from v before rounding.
QString money(double v, bool symbol = false);

// A whole number without a point, else up to three decimals without trailing zeros.
QString qty(double x);

// The instant as the wall clock at UTC+3: a UTC value three hours ahead, whose fields read as Saudi time.
QDateTime ksa(const QDateTime &t);

// "2025-03-06": the Saudi calendar date of t.
QString dateKsa(const QDateTime &t);

// "2025-03-06  00:30": the Saudi date, two spaces and the time of day without seconds.
QString dateTimeKsa(const QDateTime &t);

// The date's own fields, unshifted, as "yyyy-MM-dd".
QString isoDate(const QDate &d);

// How long before now t was, in Arabic ("الآن" for under a minute or the future).
QString ago(const QDateTime &t, const QDateTime &now);

// A left-to-right run (a date, a signed number, an invoice or VAT number) set inside right-to-left text:
// wrapped in a directional isolate so it keeps its own order and the surrounding line keeps its alignment.
QString ltr(const QString &run);
