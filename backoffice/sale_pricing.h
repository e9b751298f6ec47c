#pragma once
// The server's own pricing of an uploaded sale: whole halalas, rounded half away from zero, VAT per line
// and per group, the document discount shared over the VAT groups (the rules the till prices by).
#include <QJsonArray>
#include <QString>
#include <QtGlobal>
#include <optional>

qint64 toHalalas(double riyals);
qint64 roundDiv(qint64 a, qint64 b);

struct PricedLine {
    QString productId; // empty when the line has none
    QString name;
    qint64 qty = 0;
    qint64 gross = 0; // unit price, VAT included, halalas
    int rate = 15;
    QString category;
    std::optional<QString> code;
    bool free = false;
    std::optional<QString> specialistId;
    std::optional<QString> specialistName;
};

struct PricedSale {
    qint64 linesNet = 0, discount = 0, discountNet = 0, subtotal = 0, vat = 0, total = 0, rounding = 0;
    QJsonArray breakdown; // {category, code, rate, discount, taxable, tax} in riyals
    QJsonArray items;     // the stored lines with the server's nets and totals
};

// Throws HttpError (422) for a line that is not a sale line (no name, a quantity that is not whole,
// a negative or absurd price).
PricedSale priceSale(const QJsonArray &items, double discount);

// Halalas as a riyal amount.
inline double riyals(qint64 h) { return static_cast<double>(h) / 100.0; }
