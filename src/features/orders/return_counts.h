#pragma once
// What a return takes back, counted per product on the return sheet: each line's buttons keep its product's
// count between 0 and what the line sold (whole units only).
#include <QJsonObject>
#include <QList>
#include <QString>
#include <utility>

class ReturnCounts {
public:
    int count(const QString &productId) const;
    void plus(const QString &productId, int sold);
    void minus(const QString &productId, int sold);
    // The products with a count above 0, in the order they were first counted.
    QList<std::pair<QString, int>> lines() const;

private:
    void _set(const QString &productId, int value);

    QList<std::pair<QString, int>> _counts; // counts of 0 stay, so the first-counted order holds
};

// The order's lines that can be returned from the device: those with a product id.
QList<QJsonObject> returnableLines(const QJsonObject &order);
// A line's sold quantity in whole units, cut towards zero; 0 for a line without a readable quantity.
int soldWhole(const QJsonObject &line);
