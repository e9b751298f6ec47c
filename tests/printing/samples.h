/*
 * Builds two sales from JSON and two receipts filled in field by field, all with fixed amounts and
 * the one instant from issued(). The sales and the credit note make their QR text from the name
 * and VAT number in seller(), so a test that prints another seller beside them gets a QR that
 * disagrees with the heading. The tax sale and the credit note describe the same 575 item and
 * share buyer(), once as sold and once as returned.
 */
#pragma once
// Sample documents for the printing tests.
#include "core/zatca_qr.h"
#include "data/sale.h"
#include "data/seller.h"
#include "printing/receipt_doc.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QImage>
#include <QTimeZone>

namespace samples {

inline Seller seller()
{
    Seller s;
    s.name = QStringLiteral("مقهى الورد");
    s.vatNumber = QStringLiteral("310123456700003");
    s.crNumber = QStringLiteral("1010123456");
    s.address = QStringLiteral("الرياض، حي العليا، شارع التحلية");
    s.phone = QStringLiteral("0501234567");
    return s;
}

// In UTC+3 this instant is already 00:30:05 on 7 March, so the printed date depends on the zone it
// is converted to.
inline QDateTime issued()
{
    return QDateTime(QDate(2025, 3, 6), QTime(21, 30, 5), QTimeZone::utc());
}

// Text that does not parse gives an empty object and no error, so a slip in a sample shows up as
// missing fields.
inline QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

// A local simplified invoice: a Z-rated line, a free line, a discount, cash with change, dine-in.
inline Sale simplifiedSale()
{
    // Prices include 15% VAT: the coffee's 23 is 20 net, and with the zero-rated 30 that makes
    // lines_net 50. The discount of 5.75 is 5 net, taken wholly from the S rate: 20 - 5 = 15
    // taxable, 2.25 tax. So 45 + 2.25 = 47.25, and 50 paid leaves 2.75 change.
    Sale sale = Sale::fromJson(json(R"({
        "id": "s1", "invoice_no": "INV-D01-000123", "daily_order_number": 17, "order_type": "dine_in",
        "table_number": "5", "cashier_name": "سارة", "customer_name": "أحمد",
        "items": [
          {"name": "قهوة عربية", "quantity": 2, "price": 11.5, "total": 23, "vat_category": "S"},
          {"name": "تمر سكري", "quantity": 1.5, "price": 20, "total": 30, "vat_category": "Z"},
          {"name": "ماء", "quantity": 1, "price": 2, "total": 0, "vat_category": "S", "free": true}
        ],
        "lines_net": 50, "discount_amount": 5.75, "discount_net": 5, "subtotal": 45, "tax_amount": 2.25,
        "total": 47.25, "rounding_amount": 0,
        "tax_breakdown": [{"category": "S", "taxable": 15, "tax": 2.25}, {"category": "Z", "taxable": 30, "tax": 0}],
        "payment_method": "cash", "amount_paid": 50, "change_due": 2.75
    })"));
    sale.set(QStringLiteral("issued_at"), issued().toString(Qt::ISODateWithMs));
    const Seller s = seller();
    // Total and VAT are read back from the sale, so this QR follows the JSON when its amounts are
    // edited.
    sale.set(QStringLiteral("phase1_qr"), phase1Qr(s.name, s.vatNumber, issued(), sale.total(), sale.vat()));
    return sale;
}

inline QJsonObject buyer()
{
    return json(R"({"name": "شركة النخبة للتجارة", "vat_number": "300000000000003", "cr_number": "1010999999",
                    "building": "1234", "street": "طريق الملك فهد", "district": "العليا", "city": "الرياض",
                    "postal": "12211"})");
}

// A company buyer's tax invoice with the authority's QR.
inline Sale taxSale()
{
    Sale sale = Sale::fromJson(json(R"({
        "id": "s2", "invoice_no": "INV-D01-000124", "order_type": "retail", "is_b2b": true,
        "items": [{"name": "طابعة حرارية 80 مم", "quantity": 1, "price": 575, "total": 575, "vat_category": "S"}],
        "lines_net": 500, "subtotal": 500, "tax_amount": 75, "total": 575, "tax_breakdown": [],
        "payment_method": "transfer", "cashier_name": "خالد"
    })"));
    sale.set(QStringLiteral("issued_at"), issued().toString(Qt::ISODateWithMs));
    sale.set(QStringLiteral("buyer"), buyer());
    // Here 575 and 75 are literals that must be kept equal to total and tax_amount above.
    sale.set(QStringLiteral("zatca_qr"), phase1Qr(seller().name, seller().vatNumber, issued(), 575, 75));
    return sale;
}

inline ReceiptDoc creditNote()
{
    ReceiptDoc d;
    d.kind = ReceiptKind::creditNote;
    d.number = QStringLiteral("CN-D01-000009");
    d.issuedAt = issued();
    ReceiptItem item;
    item.name = QStringLiteral("طابعة حرارية 80 مم");
    item.quantity = 1;
    item.price = 575;
    item.total = 575;
    d.items = {item};
    d.subtotal = 500;
    d.vat = 75;
    d.total = 575;
    d.buyer = buyer();
    d.qr = phase1Qr(seller().name, seller().vatNumber, issued(), 575, 75);
    d.reported = true;
    // Must stay equal to the invoice_no in taxSale(), the sale being returned.
    d.originalInvoice = QStringLiteral("INV-D01-000124");
    d.returnReason = QStringLiteral("عيب مصنعي");
    return d;
}

inline ReceiptDoc proforma()
{
    ReceiptDoc d;
    d.kind = ReceiptKind::proforma;
    d.number = QStringLiteral("TEST");
    d.issuedAt = issued();
    ReceiptItem item;
    item.name = QStringLiteral("تجربة طباعة — تارفو");
    item.quantity = 1;
    item.price = 1.15;
    item.total = 1.15;
    d.items = {item};
    d.subtotal = 1;
    d.vat = 0.15;
    d.total = 1.15;
    // Plain words instead of a QR payload, so they are easy to recognise if they reach the output.
    d.qr = QStringLiteral("not printed on a pro-forma");
    return d;
}

inline QString artifact(const QString &name)
{
    // mkpath also succeeds when the directory exists, so each call may repeat it. The file itself
    // is left to the caller.
    QDir().mkpath(QStringLiteral(TARVO_TEST_ARTIFACTS));
    return QStringLiteral(TARVO_TEST_ARTIFACTS) + QLatin1Char('/') + name;
}

} // namespace samples
