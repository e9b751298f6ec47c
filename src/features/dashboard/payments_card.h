#pragma once
#include "ui/card.h"

#include <QJsonObject>
#include <QList>

// Sales by payment method: each method's label and count, its amount, and a bar filled to its share.
class PaymentsCard : public ui::Card {
    Q_OBJECT
public:
    explicit PaymentsCard(QList<QJsonObject> rows, QWidget *parent = nullptr);

    const QList<QJsonObject> &rows() const { return _rows; }
    // The share of each row's total in the sum of all (0 for every row when the sum is 0).
    static QList<double> shares(const QList<QJsonObject> &rows);
    // "نقدي (3)": the method's label, or its code when it has none, and the count.
    static QString rowLabel(const QJsonObject &row);

private:
    QList<QJsonObject> _rows;
};
