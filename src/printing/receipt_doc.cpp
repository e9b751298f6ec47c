#include "printing/receipt_doc.h"

#include "core/api.h"
#include "core/clock.h"
#include "data/record_fields.h"
#include "data/sale.h"

using namespace Qt::StringLiterals;

namespace {

bool isTrue(const QJsonValue &v)
{
    return v == QJsonValue(true);
}

bool present(const QJsonObject &m, const QString &key)
{
    const QJsonValue v = m.value(key);
    return !v.isUndefined() && !v.isNull();
}

std::optional<int64_t> dailyNumber(const QJsonObject &m)
{
    const QString key = u"daily_order_number"_s;
    if (!present(m, key))
        return std::nullopt;
    return toI(m.value(key));
}

std::optional<double> optionalD(const QJsonObject &m, const QString &key)
{
    if (!present(m, key))
        return std::nullopt;
    return toD(m.value(key));
}

ReceiptItem itemBase(const QJsonObject &m)
{
    ReceiptItem item;
    item.name = toS(m.value(u"name"_s)).value_or(u"صنف"_s);
    item.price = toD(m.value(u"price"_s));
    item.vat_category = vatCategoryOf(toS(m.value(u"vat_category"_s)), std::nullopt);
    item.free = isTrue(m.value(u"free"_s));
    item.specialist_name = toS(m.value(u"specialist_name"_s));
    return item;
}

} // namespace

ReceiptDoc ReceiptDoc::fromSale(const Sale &sale)
{
    const QJsonObject &m = sale.toJson();
    const bool b2b = isTrue(m.value(u"is_b2b"_s));
    ReceiptDoc d;
    d.kind = b2b ? ReceiptKind::tax : ReceiptKind::simplified;
    d.number = sale.invoiceNo();
    d.issued_at = sale.issuedAt(Clock::now());
    for (const QJsonObject &row : sale.items()) {
        ReceiptItem item = itemBase(row);
        item.quantity = toD(row.value(u"quantity"_s));
        item.total = toD(row.value(u"total"_s));
        d.items.append(item);
    }
    d.subtotal = sale.subtotal();
    d.vat = sale.vat();
    d.total = sale.total();
    d.rounding = sale.rounding();
    d.discount = sale.discount();
    d.discount_net = sale.discountNet();
    d.lines_net = sale.linesNet();
    d.breakdown = sale.breakdown();
    d.order_type = sale.orderType();
    d.cashier_name = sale.cashier();
    d.buyer = sale.buyer();
    d.payment_method = paymentMethodKey(sale.paymentMethod());
    d.amount_paid = sale.amountPaid();
    d.change_due = sale.changeDue();
    if (!b2b)
        d.customer_name = sale.customerName();
    const std::optional<QString> authorityQr = sale.zatcaQr();
    if (authorityQr)
        d.qr = authorityQr;
    else if (!b2b)
        d.qr = sale.phase1();
    d.reported = authorityQr.has_value();
    d.issued_offline = !authorityQr && !b2b;
    d.daily_order_number = dailyNumber(m);
    d.table_number = toS(m.value(u"table_number"_s));
    d.delivery_address = toS(m.value(u"delivery_address"_s));
    return d;
}

ReceiptDoc ReceiptDoc::fromOrder(const QJsonObject &row)
{
    const bool b2b = isTrue(row.value(u"is_b2b"_s));
    ReceiptDoc d;
    d.kind = b2b ? ReceiptKind::tax : ReceiptKind::simplified;
    d.number = toS(row.value(u"invoice_no"_s))
                   .value_or(toS(row.value(u"order_number"_s)).value_or(QString()));
    // A tax invoice must carry its own time: an unreadable invoice time falls back to the order's
    // creation time, and only when neither reads to the time of printing.
    d.issued_at = instantOf(row.value(u"invoiced_at"_s))
                      .value_or(instantOf(row.value(u"created_at"_s)).value_or(Clock::now()));

    for (const QJsonObject &m : asList(row.value(u"items"_s))) {
        ReceiptItem item = itemBase(m);
        const QJsonValue quantity = m.value(u"quantity"_s);
        const QJsonValue qtyValue = m.value(u"qty"_s);
        const QJsonValue counted = !quantity.isUndefined() ? quantity : qtyValue;
        item.quantity = counted.isUndefined() ? 0 : toD(counted);
        const QJsonValue total = m.value(u"total"_s);
        item.total = !total.isUndefined() ? toD(total) : item.price * (counted.isUndefined() ? 1 : toD(counted));
        d.items.append(item);
    }

    d.subtotal = toD(row.value(u"subtotal"_s));
    d.vat = toD(row.value(u"tax_amount"_s));
    d.total = toD(row.value(u"total"_s));
    d.rounding = toD(row.value(u"rounding_amount"_s));
    d.discount = toD(row.value(u"discount_amount"_s));
    d.discount_net = toD(row.value(u"discount_net"_s));
    d.lines_net = optionalD(row, u"lines_net"_s);
    d.breakdown = asList(row.value(u"tax_breakdown"_s));

    d.order_type = toS(row.value(u"order_type"_s));
    d.cashier_name = toS(row.value(u"cashier_name"_s));
    d.payment_method = toS(row.value(u"payment_method"_s));
    if (!b2b)
        d.customer_name = toS(row.value(u"customer_name"_s));
    const QJsonValue buyer = row.value(u"buyer"_s);
    if (buyer.isObject())
        d.buyer = buyer.toObject();
    d.amount_paid = optionalD(row, u"amount_paid"_s);
    d.change_due = optionalD(row, u"change_due"_s);

    d.qr = toS(row.value(u"zatca_qr"_s));
    d.reported = d.qr.has_value();
    d.issued_offline = false;
    d.daily_order_number = dailyNumber(row);
    d.table_number = toS(row.value(u"table_number"_s));
    d.delivery_address = toS(row.value(u"delivery_address"_s));
    return d;
}
