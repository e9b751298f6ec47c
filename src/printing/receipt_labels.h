#pragma once
// Labels the receipt shares with the screens.
#include "data/sale_choices.h"
#include "printing/label_table.h"

// Payment method -> Arabic label (receipt, orders screen, dashboard).
QString paymentMethodLabel(PaymentMethod m);
// The label of a stored payment method word; a word outside the set shows as it is.
QString paymentMethodLabel(const QString &word);
// Order type -> Arabic label (receipt, kitchen ticket).
QString orderTypeLabel(OrderType t);
// The label of a stored order type word; a word outside the set shows as it is.
QString orderTypeLabel(const QString &word);
// VAT category -> short label (receipt, cart rows, product list).
extern const LabelTable vatCategoryShortLabels;
