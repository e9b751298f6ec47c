/*
 * Turns a local sale or a server row into the same InvoiceTile, so that the painting code needn't
 * know where an invoice came from.
 */
#include "features/orders/invoice_tile.h"

#include "core/api.h"
#include "core/format.h"
#include "data/sale_choices.h"
#include "features/orders/orders_query.h"

using namespace Qt::StringLiterals;

std::optional<QString> shownStatus(const Sale &sale)
{
    switch (sale.status()) {
    case SaleStatus::synced:
        return sale.zatcaStatus();
    case SaleStatus::failed:
        return u"failed"_s;
    case SaleStatus::queued:
        break;
    }
    // Reached by queued through the break, and it also covers a value outside the enum.
    return u"queued"_s;
}

InvoiceTile saleTile(const Sale &sale, const QDateTime &now)
{
    InvoiceTile t;
    t.id = sale.id();
    t.number = sale.invoiceNo();
    t.subline = ltr(dateTimeKsa(sale.issuedAt(now))) + u" • "_s + paymentMethodLabel(sale.paymentMethod());
    t.status = shownStatus(sale);
    t.b2b = sale.b2b();
    t.total = sale.total();
    return t;
}

InvoiceTile orderTile(const QJsonObject &row, const QDateTime &now)
{
    InvoiceTile t;
    t.id = textOrNone(row.value(u"id"_s)).value_or(QString());
    // An absent invoice_no gives way to order_number, and with neither the number is empty.
    t.number = textOrNone(row.value(u"invoice_no"_s)).value_or(textOrNone(row.value(u"order_number"_s)).value_or(QString()));
    t.subline = ltr(dateTimeKsa(orders::invoiceTime(row, now)));
    if (const std::optional<QString> customer = textOrNone(row.value(u"customer_name"_s)))
        t.subline += u" • "_s + *customer;
    t.status = textOrNone(row.value(u"zatca_status"_s));
    // Only a JSON true counts: a missing value, null, 1 or the text "true" all give false.
    t.b2b = row.value(u"is_b2b"_s) == QJsonValue(true);
    t.total = numberOf(row.value(u"total"_s));
    return t;
}
