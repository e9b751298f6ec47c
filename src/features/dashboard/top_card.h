#pragma once
#include "ui/card.h"

#include <QJsonObject>
#include <QList>

// The best-selling products in the order given: position, name and "quantity × • amount".
class TopCard : public ui::Card {
    Q_OBJECT
public:
    explicit TopCard(QList<QJsonObject> rows, QWidget *parent = nullptr);

    const QList<QJsonObject> &rows() const { return _rows; }
    // "3 × • 27.00".
    static QString detailOf(const QJsonObject &row);

private:
    QList<QJsonObject> _rows;
};
