#pragma once
#include <QDate>
#include <QList>
#include <QString>

// A reporting period of the accounting screen: a calendar quarter or a picked range, both days included.
struct Period {
    QString key;
    QString label;
    QDate start;
    QDate end;

    // "acc_" keys of the stored copies use this: kind, "_", start, "_", end (vat_2026-07-01_2026-09-30).
    QString reportKey(const QString &kind) const;
    static Period custom(const QDate &start, const QDate &end);
};

// The quarter holding `today`, then the five before it, newest first.
QList<Period> quarters(const QDate &today);
