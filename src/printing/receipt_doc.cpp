#include "printing/receipt_doc.h"

#include "core/api.h"
#include "core/clock.h"
#include "data/record_fields.h"
#include "data/sale.h"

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
    const QString key = QStringLiteral("daily_order_number");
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
    item.name = toS(m.value(QLatin1String("name"))).value_or(QString::fromUtf8("صنف"));
    item.price = toD(m.value(QLatin1String("price")));
    item.vat_category = toS(m.value(QLatin1String("vat_category"))).value_or(QStringLiteral("S"));
    item.free = isTrue(m.value(QLatin1String("free")));
    item.specialist_name = toS(m.value(QLatin1String("specialist_name")));
    return item;
}

} // namespace

ReceiptDoc ReceiptDoc::fromSale(const Sale &sale)
{
    const QJsonObject &m = sale.toJson();
    const bool b2b = isTrue(m.value(QLatin1String("is_b2b")));
    ReceiptDoc d;
    d.kind = b2b ? ReceiptKind::tax : ReceiptKind::simplified;
    d.number = sale.invoiceNo();
    d.issued_at = sale.issuedAt(Clock::now());
    for (const QJsonObject &row : sale.items()) {
        ReceiptItem item = itemBase(row);
        item.quantity = toD(row.value(QLatin1String("quantity")));
        item.total = toD(row.value(QLatin1String("total")));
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
    d.payment_method = sale.paymentMethod();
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
    d.table_number = toS(m.value(QLatin1String("table_number")));
    d.delivery_address = toS(m.value(QLatin1String("delivery_address")));
    return d;
}

ReceiptDoc ReceiptDoc::fromOrder(const QJsonObject &row)
{
    const bool b2b = isTrue(row.value(QLatin1String("is_b2b")));
    ReceiptDoc d;
    d.kind = b2b ? ReceiptKind::tax : ReceiptKind::simplified;
    d.number = toS(row.value(QLatin1String("invoice_no")))
                   .value_or(toS(row.value(QLatin1String("order_number"))).value_or(QString()));
    // A tax invoice must carry its own time: an unreadable invoice time falls back to the order's
    // creation time, and only when neither reads to the time of printing.
    d.issued_at = instantOf(row.value(QLatin1String("invoiced_at")))
                      .value_or(instantOf(row.value(QLatin1String("created_at"))).value_or(Clock::now()));

    for (const QJsonObject &m : asList(row.value(QLatin1String("items")))) {
        ReceiptItem item = itemBase(m);
        const QJsonValue quantity = m.value(QLatin1String("quantity"));
        const QJsonValue qtyValue = m.value(QLatin1String("qty"));
        const QJsonValue counted = !quantity.isUndefined() ? quantity : qtyValue;
        item.quantity = counted.isUndefined() ? 0 : toD(counted);
        const QJsonValue total = m.value(QLatin1String("total"));
        item.total = !total.isUndefined() ? toD(total) : item.price * (counted.isUndefined() ? 1 : toD(counted));
        d.items.append(item);
    }

    d.subtotal = toD(row.value(QLatin1String("subtotal")));
    d.vat = toD(row.value(QLatin1String("tax_amount")));
    d.total = toD(row.value(QLatin1String("total")));
    d.rounding = toD(row.value(QLatin1String("rounding_amount")));
    d.discount = toD(row.value(QLatin1String("discount_amount")));
    d.discount_net = toD(row.value(QLatin1String("discount_net")));
    d.lines_net = optionalD(row, QStringLiteral("lines_net"));
    d.breakdown = asList(row.value(QLatin1String("tax_breakdown")));

    d.order_type = toS(row.value(QLatin1String("order_type")));
    d.cashier_name = toS(row.value(QLatin1String("cashier_name")));
    d.payment_method = toS(row.value(QLatin1String("payment_method")));
    if (!b2b)
        d.customer_name = toS(row.value(QLatin1String("customer_name")));
    const QJsonValue buyer = row.value(QLatin1String("buyer"));
    if (buyer.isObject())
        d.buyer = buyer.toObject();
    d.amount_paid = optionalD(row, QStringLiteral("amount_paid"));
    d.change_due = optionalD(row, QStringLiteral("change_due"));

    d.qr = toS(row.value(QLatin1String("zatca_qr")));
    d.reported = d.qr.has_value();
    d.issued_offline = false;
    d.daily_order_number = dailyNumber(row);
    d.table_number = toS(row.value(QLatin1String("table_number")));
    d.delivery_address = toS(row.value(QLatin1String("delivery_address")));
    return d;
}
