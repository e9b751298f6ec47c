#pragma once
// The till's cart arithmetic, in integer halalas through the shared pricing, so the panel, the receipt and
// the sale record agree to the halala.
#include "core/pricing.h"
#include "data/cart_line.h"
#include "data/sale_choices.h"

#include <QList>
#include <QString>

// The sum of the lines' current unit prices times their quantities, in riyals (free lines count 0).
double cartGross(const QList<CartLine> &lines);

// The invoice discount in riyals, VAT included: a percentage of the gross or the amount typed, to the
// halala; 0 for nothing entered and for a discount that would take the whole invoice or more.
double discountAmount(const DiscountEntry &entry, double gross);

// docTotals of one line per cart line, in cart order, with the document discount in riyals.
DocTotals cartTotals(const QList<CartLine> &lines, double discount);

// A line's amount under its name: "مجاني 🎁" for a free line, else the amount with the riyal sign and, for a
// category other than standard rate, " • " and its short label.
QString lineAmountText(const CartLine &line);
