#pragma once
// The server's own pricing of an uploaded sale, by the till's rules (core/pricing): whole halalas, VAT per
// line and per group, the document discount shared over the VAT groups.
#include "core/pricing.h"

#include <QJsonArray>

struct PricedSale {
    DocTotals totals;
    QJsonArray breakdown; // {category, code, rate, discount, taxable, tax} in riyals
    QJsonArray items;     // the stored lines with the server's nets and totals
};

// Throws HttpError (422) for a line that is not a sale line (no name, a quantity that is not whole,
// a negative or absurd price).
PricedSale priceSale(const QJsonArray &items, double discount);
