#pragma once
// One row of the selling screen's cart.
#include "core/pricing.h"

#include <QString>
#include <optional>

struct Product;

struct CartLine {
    // `qty` of a product at its own price.
    static CartLine of(const Product &p, int qty);

    // A free line keeps its VAT group (rate, category, exemption code) with a zero price; not free
    // restores the product's price.
    void setFree(bool b);
    bool operator==(const CartLine &) const = default;

    // The most of one product a line holds: the back office refuses a larger quantity.
    static constexpr int maxQty = 1'000'000;
    // The refusal of a line's quantity above maxQty.
    static QString tooManyText();

    QString productId;
    QString name;  // the product's display name when it was added
    UnitPrice unit; // the price in force
    UnitPrice base; // the product's own price
    int qty = 0;
    bool free = false;
    std::optional<QString> specialistId;   // who performed a service
    std::optional<QString> specialistName;
};
