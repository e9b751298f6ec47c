#pragma once
// The payment methods of a shift report ("by_method") in the server's order. Qt's JSON object sorts its
// members, so the order is read from the answer's text when the report arrives and kept beside them.
#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <cstdint>

struct ShiftMethod {
    QString code;
    int64_t count = 0; // invoices
    double amount = 0; // riyals
};

// Keeps, in the report, the order in which the answer's text writes its methods.
void keepShiftMethodOrder(QJsonObject &report, const QByteArray &answerText);
// The report's methods in the kept order, then any the order does not name; an entry that is not a map
// counts as no invoices and no amount.
QList<ShiftMethod> shiftMethods(const QJsonObject &report);
