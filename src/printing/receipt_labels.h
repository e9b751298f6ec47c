#pragma once
// Labels the receipt shares with the screens.
#include "core/layer_export.h"
#include "printing/label_table.h"

// Payment method code -> Arabic label (receipt, orders screen, dashboard, expenses).
extern TARVO_SERVICES_EXPORT const LabelTable paymentMethodLabels;
// VAT category -> short label (receipt, cart rows, product list).
extern TARVO_SERVICES_EXPORT const LabelTable vatCategoryShortLabels;
// Order type key -> Arabic label (receipt, kitchen ticket).
extern TARVO_SERVICES_EXPORT const LabelTable orderTypeLabels;
