/*
 * Builds the document a receipt is printed from, out of either a Sale object or an order's JSON
 * row. Amounts are copied, not recalculated, except for an order line that has no total of its
 * own. The two paths share the reading of an item's common fields and differ in their fallbacks,
 * above all for the QR code and the time of issue.
 */
#include "printing/receipt_doc.h"

#include "core/api.h"
#include "core/clock.h"
#include "data/record_fields.h"
#include "data/sale.h"

using namespace Qt::StringLiterals;

namespace {

// Strict: a missing key, the number 1 or the text "true" all count as false.
bool isTrue(const QJsonValue &v)
{
    return v == QJsonValue(true);
}

// An absent number stays none instead of turning into order 0.
std::optional<int64_t> dailyNumber(const QJsonObject &m)
{
    const QJsonValue daily = m.value(u"daily_order_number"_s);
    if (!hasValue(daily))
        return std::nullopt;
    return intOf(daily);
}

// Fills what both sources store alike. Quantity and total are left to the caller, because an order
// row may name or omit them differently.
ReceiptItem itemBase(const QJsonObject &m)
{
    ReceiptItem item;
    item.name = textOrNone(m.value(u"name"_s)).value_or(u"صنف"_s);
    item.price = numberOf(m.value(u"price"_s));
    item.vatCategory = vatCategoryOf(textOrNone(m.value(u"vat_category"_s)), std::nullopt);
    item.free = isTrue(m.value(u"free"_s));
    item.specialistName = textOrNone(m.value(u"specialist_name"_s));
    return item;
}

} // namespace

ReceiptDoc ReceiptDoc::fromSale(const Sale &sale)
{
    // The JSON form serves the fields read by key below: the b2b flag, daily number, table and
    // delivery address.
    const QJsonObject m = sale.toJson();
    const bool b2b = isTrue(m.value(u"is_b2b"_s));
    ReceiptDoc d;
    d.kind = b2b ? ReceiptKind::tax : ReceiptKind::simplified;
    d.number = sale.invoiceNo();
    d.issuedAt = sale.issuedAt(Clock::now());
    for (const QJsonObject &row : sale.items()) {
        ReceiptItem item = itemBase(row);
        item.quantity = numberOf(row.value(u"quantity"_s));
        item.total = numberOf(row.value(u"total"_s));
        d.items.append(item);
    }
    d.subtotal = sale.subtotal();
    d.vat = sale.vat();
    d.total = sale.total();
    d.rounding = sale.rounding();
    d.discount = sale.discount();
    d.discountNet = sale.discountNet();
    d.linesNet = sale.linesNet();
    d.breakdown = sale.breakdown();
    d.orderType = sale.orderType();
    d.cashierName = sale.cashier();
    d.buyer = sale.buyer();
    d.paymentMethod = paymentMethodKey(sale.paymentMethod());
    d.amountPaid = sale.amountPaid();
    d.changeDue = sale.changeDue();
    // Only a simplified receipt gets the customer's name; `buyer` is copied for both kinds.
    if (!b2b)
        d.customerName = sale.customerName();
    // The sale's zatcaQr() comes first. Without it a simplified receipt falls back to phase1(),
    // while a tax invoice is left with no code.
    const std::optional<QString> authorityQr = sale.zatcaQr();
    if (authorityQr)
        d.qr = authorityQr;
    else if (!b2b)
        d.qr = sale.phase1();
    // Three outcomes: with zatcaQr() the receipt is reported and not offline; without it a
    // simplified one is unreported and offline, and a tax one is neither.
    d.reported = authorityQr.has_value();
    d.issuedOffline = !authorityQr && !b2b;
    d.dailyOrderNumber = dailyNumber(m);
    d.tableNumber = textOrNone(m.value(u"table_number"_s));
    d.deliveryAddress = textOrNone(m.value(u"delivery_address"_s));
    return d;
}

ReceiptDoc ReceiptDoc::fromOrder(const QJsonObject &row)
{
    const bool b2b = isTrue(row.value(u"is_b2b"_s));
    ReceiptDoc d;
    d.kind = b2b ? ReceiptKind::tax : ReceiptKind::simplified;
    // The invoice number wins, then the order number; with neither the number is an empty string.
    d.number = textOrNone(row.value(u"invoice_no"_s))
                   .value_or(textOrNone(row.value(u"order_number"_s)).value_or(QString()));
    // A tax invoice must carry its own time: an unreadable invoice time falls back to the order's
    // creation time, and only when neither reads to the time of printing.
    d.issuedAt = instantOf(row.value(u"invoiced_at"_s))
                      .value_or(instantOf(row.value(u"created_at"_s)).value_or(Clock::now()));

    for (const QJsonObject &m : objectsOf(row.value(u"items"_s))) {
        ReceiptItem item = itemBase(m);
        const QJsonValue quantity = m.value(u"quantity"_s);
        const QJsonValue qtyValue = m.value(u"qty"_s);
        // The test is for a missing key, not for null: a `quantity` that is present wins over
        // `qty` even when its value is null.
        const QJsonValue counted = !quantity.isUndefined() ? quantity : qtyValue;
        item.quantity = counted.isUndefined() ? 0 : numberOf(counted);
        const QJsonValue total = m.value(u"total"_s);
        // A stored total is taken as it is. Otherwise price 15 with `qty` 3 gives 45, and a row
        // with no count at all takes the price once.
        item.total = !total.isUndefined() ? numberOf(total) : item.price * (counted.isUndefined() ? 1 : numberOf(counted));
        d.items.append(item);
    }

    d.subtotal = numberOf(row.value(u"subtotal"_s));
    d.vat = numberOf(row.value(u"tax_amount"_s));
    d.total = numberOf(row.value(u"total"_s));
    d.rounding = numberOf(row.value(u"rounding_amount"_s));
    d.discount = numberOf(row.value(u"discount_amount"_s));
    d.discountNet = numberOf(row.value(u"discount_net"_s));
    // Kept optional, like the paid amount and the change below, so an absent value can be told
    // apart from a zero.
    d.linesNet = numberOrNone(row.value(u"lines_net"_s));
    d.breakdown = objectsOf(row.value(u"tax_breakdown"_s));

    d.orderType = textOrNone(row.value(u"order_type"_s));
    d.cashierName = textOrNone(row.value(u"cashier_name"_s));
    d.paymentMethod = textOrNone(row.value(u"payment_method"_s));
    if (!b2b)
        d.customerName = textOrNone(row.value(u"customer_name"_s));
    // Anything but a JSON object leaves the buyer as the document's default.
    const QJsonValue buyer = row.value(u"buyer"_s);
    if (buyer.isObject())
        d.buyer = buyer.toObject();
    d.amountPaid = numberOrNone(row.value(u"amount_paid"_s));
    d.changeDue = numberOrNone(row.value(u"change_due"_s));

    // Unlike fromSale(), there is no second source for the code: a row without `zatca_qr` gives a
    // receipt with no QR, unreported, and still not marked as issued offline.
    d.qr = textOrNone(row.value(u"zatca_qr"_s));
    d.reported = d.qr.has_value();
    d.issuedOffline = false;
    d.dailyOrderNumber = dailyNumber(row);
    d.tableNumber = textOrNone(row.value(u"table_number"_s));
    d.deliveryAddress = textOrNone(row.value(u"delivery_address"_s));
    return d;
}
