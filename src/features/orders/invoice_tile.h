#pragma once
// What one invoice tile of the orders screen shows, whether the invoice is a sale of this device or a row
// of the server's orders; both lists paint it with the one InvoiceTileDelegate.
#include "data/sale.h"

#include <QDateTime>
#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <optional>

struct InvoiceTile {
    QString id;
    QString number;  // left to right
    QString subline; // the date (an isolated run) and what follows it after " • "
    std::optional<QString> status;
    bool b2b = false;
    double total = 0;
};
Q_DECLARE_METATYPE(InvoiceTile)

// The item-data role under which the lists hand the delegate an InvoiceTile.
inline constexpr int invoiceTileRole = Qt::UserRole + 1;

// The e-invoice status a local sale shows: its `zatca_status` once synced, "failed" for a refused upload,
// else "queued".
std::optional<QString> shownStatus(const Sale &sale);

InvoiceTile saleTile(const Sale &sale, const QDateTime &now);
// The number falls back to `order_number` here (the detail sheet shows `invoice_no` alone).
InvoiceTile orderTile(const QJsonObject &row, const QDateTime &now);
