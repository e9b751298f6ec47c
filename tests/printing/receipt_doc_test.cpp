/*
 * Checks how a printable receipt document is filled from two sources: a stored sale and the raw
 * JSON of an order. The cases cover which field wins when several are present, what replaces a
 * missing or malformed one, and which values stay empty instead of getting a default. The two
 * readers differ on that last point, so their expectations are not interchangeable. The order's
 * time can fall back to the clock, which is why one test pins it.
 */
#include "core/clock.h"
#include "printing/receipt_doc.h"
#include "samples.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using samples::json;

TEST(ReceiptDoc, FromSaleQrAndFooterFlags)
{
    struct Case {
        const char *what;
        bool b2b;
        bool authorityQr;
        std::optional<QString> qr;
        bool reported, offline;
        ReceiptKind kind;
    } cases[] = {
        {"simplified, not yet reported", false, false, u"P1"_s, false, true, ReceiptKind::simplified},
        {"simplified, reported", false, true, u"AUTH"_s, true, false, ReceiptKind::simplified},
        {"company buyer, not yet reported", true, false, std::nullopt, false, false, ReceiptKind::tax},
        {"company buyer, reported", true, true, u"AUTH"_s, true, false, ReceiptKind::tax},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Every row's record carries the phase-1 code, so the rows differ only in the buyer flag
        // and the authority's code.
        Sale sale = Sale::fromJson(json(R"({"invoice_no":"INV-1","customer_name":"أحمد","phase1_qr":"P1"})"));
        if (c.b2b)
            sale.set(u"is_b2b"_s, true);
        if (c.authorityQr)
            sale.set(u"zatca_qr"_s, u"AUTH"_s);
        const ReceiptDoc d = ReceiptDoc::fromSale(sale);
        EXPECT_EQ(d.kind, c.kind);
        // The authority's code wins over P1. Without it a simplified invoice falls back to P1,
        // while a company invoice gets no code at all even though P1 is in the record.
        EXPECT_EQ(d.qr, c.qr);
        EXPECT_EQ(d.reported, c.reported);
        EXPECT_EQ(d.issuedOffline, c.offline);
        // An invoice to a company drops the plain customer name.
        EXPECT_EQ(d.customerName, c.b2b ? std::nullopt : std::optional<QString>(u"أحمد"_s));
    }
}

TEST(ReceiptDoc, FromSaleFields)
{
    const ReceiptDoc d = ReceiptDoc::fromSale(samples::simplifiedSale());
    EXPECT_EQ(d.number, u"INV-D01-000123"_s);
    EXPECT_EQ(d.issuedAt, samples::issued());
    // Stops the test here on a wrong count, because the next checks index into the list.
    ASSERT_EQ(d.items.size(), 3);
    EXPECT_EQ(d.items[1].vatCategory, VatCategory::zero);
    EXPECT_DOUBLE_EQ(d.items[1].quantity, 1.5);
    EXPECT_TRUE(d.items[2].free);
    EXPECT_EQ(d.dailyOrderNumber, 17);
    EXPECT_EQ(d.tableNumber, u"5"_s);
    EXPECT_EQ(d.linesNet, 50);
    EXPECT_EQ(d.amountPaid, 50);
    EXPECT_EQ(d.changeDue, 2.75);
    EXPECT_EQ(d.breakdown.size(), 2);

    // Defaults of a bare record: a name, category S, takeaway, cash.
    const ReceiptDoc bare = ReceiptDoc::fromSale(Sale::fromJson(json(R"({"items":[{}],"daily_order_number":null})")));
    // The item is an empty object, so its name and category can only come from the defaults. The
    // null order number stays empty instead of becoming 0.
    EXPECT_EQ(bare.items[0].name, u"صنف"_s);
    EXPECT_EQ(bare.items[0].vatCategory, VatCategory::standard);
    EXPECT_EQ(bare.orderType, u"takeaway"_s);
    EXPECT_EQ(bare.paymentMethod, u"cash"_s);
    EXPECT_FALSE(bare.dailyOrderNumber);
    EXPECT_FALSE(bare.originalInvoice);
}

TEST(ReceiptDoc, FromOrderItemsNumbersAndBuyer)
{
    const ReceiptDoc d = ReceiptDoc::fromOrder(json(R"({
        "order_number": "ORD-9", "is_b2b": true, "customer_name": "x", "buyer": {"name": "شركة"},
        "items": [{"name": "a", "qty": 3, "price": 2.5}, {"price": 4}, {"quantity": 2, "qty": 5, "price": 1, "total": 1.5}],
        "subtotal": 10, "tax_amount": 1.5, "total": 11.5, "rounding_amount": 0.01, "discount_amount": 2,
        "discount_net": 1.74, "tax_breakdown": [{"category": "S"}], "zatca_qr": "Q", "daily_order_number": "8"
    })"));
    EXPECT_EQ(d.kind, ReceiptKind::tax);
    EXPECT_EQ(d.number, u"ORD-9"_s);
    ASSERT_EQ(d.items.size(), 3);
    EXPECT_DOUBLE_EQ(d.items[0].quantity, 3);
    // No total is given, so it is worked out: 3 × 2.5 = 7.5.
    EXPECT_DOUBLE_EQ(d.items[0].total, 7.5);
    EXPECT_EQ(d.items[1].name, u"صنف"_s);
    // With neither quantity key the quantity stays 0, yet the total is the price of one piece, 4,
    // and not 0 × 4.
    EXPECT_DOUBLE_EQ(d.items[1].quantity, 0);
    EXPECT_DOUBLE_EQ(d.items[1].total, 4);
    // "quantity" wins over "qty" (2, not 5), and the given total of 1.5 wins over 2 × 1.
    EXPECT_DOUBLE_EQ(d.items[2].quantity, 2);
    EXPECT_DOUBLE_EQ(d.items[2].total, 1.5);
    EXPECT_FALSE(d.customerName);
    EXPECT_EQ(d.buyer, json(R"({"name": "شركة"})"));
    // These keys are missing from the order and stay empty; a sale would get takeaway and cash
    // here.
    EXPECT_FALSE(d.linesNet);
    EXPECT_FALSE(d.orderType);
    EXPECT_FALSE(d.paymentMethod);
    EXPECT_EQ(d.qr, u"Q"_s);
    EXPECT_TRUE(d.reported);
    EXPECT_FALSE(d.issuedOffline);
    // The number arrives as the text "8" and is still read as a number.
    EXPECT_EQ(d.dailyOrderNumber, 8);
    EXPECT_DOUBLE_EQ(d.rounding, 0.01);

    // A buyer that is a list or a text is ignored, and a missing number gives an empty string.
    const ReceiptDoc none = ReceiptDoc::fromOrder(json(R"({"buyer": ["not", "a", "map"]})"));
    EXPECT_EQ(none.number, QString());
    EXPECT_FALSE(none.buyer);
    EXPECT_FALSE(none.qr);
    EXPECT_FALSE(ReceiptDoc::fromOrder(json(R"({"buyer": "text"})")).buyer);
}

TEST(ReceiptDoc, FromOrderTime)
{
    // Far from every date in the rows, so a fallback to the clock cannot be mistaken for a parsed
    // time.
    const QDateTime now(QDate(2030, 1, 1), QTime(12, 0), QTimeZone::utc());
    Clock::set([now] { return now; });
    struct Case {
        const char *row;
        QDateTime expected;
    } cases[] = {
        {R"({"invoiced_at": "2025-03-06T10:00:00Z", "created_at": "2025-03-05T09:00:00Z"})",
         QDateTime(QDate(2025, 3, 6), QTime(10, 0), QTimeZone::utc())},
        {R"({"created_at": "2025-03-05T09:00:00.123456+00:00"})",
         QDateTime(QDate(2025, 3, 5), QTime(9, 0, 0, 123), QTimeZone::utc())},
        // An unreadable invoice time takes the order's own time, not the time of printing.
        {R"({"invoiced_at": "yesterday", "created_at": "2025-03-05T09:00:00Z"})",
         QDateTime(QDate(2025, 3, 5), QTime(9, 0), QTimeZone::utc())},
        {R"({"invoiced_at": "yesterday", "created_at": 5})", now},
        {R"({})", now},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        // Compared as instants, so "Z" and "+00:00" count as equal. The microseconds .123456 are
        // cut to 123 ms.
        EXPECT_EQ(ReceiptDoc::fromOrder(json(c.row)).issuedAt.toMSecsSinceEpoch(), c.expected.toMSecsSinceEpoch());
    }
    // The clock is shared by the whole process, so the pinned time must not outlive this test. The
    // loop uses only EXPECT checks, so a mismatch does not skip this line.
    Clock::set({});
}

