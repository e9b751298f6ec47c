#pragma once
#include "printing/receipt_doc.h"

#include <QImage>
#include <QCoroTask>
#include <optional>

struct Seller;

// The receipt as the thermal printer prints it, widthPx (384 or 576) wide and as high as its content.
// Waits for the seller's logo; a logo that cannot be had is left out.
QCoro::Task<QImage> renderReceipt(ReceiptDoc doc, Seller seller, int widthPx);

// The drawing itself, with the logo already at hand.
QImage drawReceipt(const ReceiptDoc &doc, const Seller &seller, int widthPx, const std::optional<QImage> &logo);

// The name of the vendor's site printed as the last footer line.
QString receiptSiteName();
