#pragma once
// The phase-1 e-invoice QR text the device prints on a simplified invoice, and the VAT number check.
#include <QDateTime>
#include <QString>

// Base64 of five tag-length-value fields: 1 seller name, 2 seller VAT number, 3 issue time (isoUtc),
// 4 total and 5 VAT, both with two decimals and no grouping. Lengths count UTF-8 bytes. Throws
// std::length_error for a field of more than 65535 bytes, which the length form cannot carry.
QString phase1Qr(const QString &sellerName, const QString &vatNumber, const QDateTime &issuedAt, double total,
                 double vat);

// "2025-03-07T09:05:03.042Z": the instant in UTC with milliseconds.
QString isoUtc(const QDateTime &t);

// Fifteen ASCII digits, the first and the last 3; nothing trimmed.
bool isValidVat(const QString &text);
