#pragma once
#include <QJsonObject>
#include <QList>
#include <QString>

// One line of the VAT return form.
struct VatLine {
    int number = 0;
    QString label;
    double amount = 0;
    double adjustments = 0;
    double vat = 0;
    bool isTotal = false;
};

// The twelve lines of a vat_return answer, 1 to 12; absent or malformed figures count as 0.
QList<VatLine> vatLines(const QJsonObject &m);
