#pragma once
#include <QString>
#include <QtGlobal>

// A sale's number as the device hands it out: the text printed and sent ("INV-<code>-000042") and the
// device's 64-bit sequence it was made from, carried whole from the counter to the stored sale.
struct InvoiceNumber {
    QString text;
    qint64 seq = 0;

    bool operator==(const InvoiceNumber &) const = default;
};
