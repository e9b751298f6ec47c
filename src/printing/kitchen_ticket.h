#pragma once
#include <QImage>

class Sale;

// The order ticket for the kitchen: big number, order type badge, table or address, lines with
// quantities, modifiers and notes, and no price anywhere.
QImage renderKitchenTicket(const Sale &sale, int widthPx);
