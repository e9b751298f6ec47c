#pragma once
// Labels the receipt shares with the screens.
#include "printing/label_table.h"

// Payment method code -> Arabic label (receipt, orders screen, dashboard, expenses).
extern const LabelTable paymentMethodLabels;
// VAT category -> short label (receipt, cart rows, product list).
extern const LabelTable vatCategoryShortLabels;
// Order type key -> Arabic label (receipt, kitchen ticket).
extern const LabelTable orderTypeLabels;
