// The orders screen's rules that need no screen: the search cleaning and the list query, the invoice time
// and number of a tile, the lenient reading of detail lines, the counting of a return and the credit note
// built from the server's answer.
#include "core/format.h"
#include "features/orders/credit_note.h"
#include "features/orders/detail_scaffold.h"
#include "features/orders/invoice_tile.h"
#include "features/orders/orders_query.h"
#include "features/orders/return_counts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Text that does not parse gives an empty object rather than an error, so a typing slip in a row
// below behaves like the `{}` case and shows only through the expectations.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Gives the value of the first filter keyed "or", or an empty string when there is none, so a
// query without a search clause fails the caller's comparison instead of reading out of range.
QString orFilter(const Api::SelectOptions &o)
{
    for (const auto &[k, v] : o.filters)
        if (k == u"or"_s)
            return v;
    return {};
}

} // namespace

TEST(OrdersSearch, OnlyTheStructuralCharactersBecomeSpaces)
{
    // Each structural character turns into one space and the ends are trimmed, but inner runs are
    // not collapsed: in the last case two spaces, the bracket and two more spaces make five. Input
    // made only of such characters ends up empty, which is the same as no search.
    const QList<std::pair<QString, QString>> cases{
        {u"  INV-0042 "_s, u"INV-0042"_s},
        {u"a(b"_s, u"a b"_s},
        {u"%%%"_s, QString()},
        {u" % "_s, QString()},
        {u"x,y)z*w:v\\u"_s, u"x y z w v u"_s},
        {u"(نورة)"_s, u"نورة"_s},
        {u"Ab_Cd.Ef"_s, u"Ab_Cd.Ef"_s}, // the letters keep their case; nothing else is escaped
        {u"a  (  b"_s, u"a     b"_s},
    };
    for (const auto &[typed, q] : cases)
        EXPECT_EQ(orders::cleanSearch(typed), q) << typed.toStdString();
}

TEST(OrdersSearch, TheListQuery)
{
    // With no search text the invoice_seq condition is the only filter; the size is asserted first
    // because at(0) on an empty list would abort the run.
    const Api::SelectOptions all = orders::listQuery({});
    EXPECT_EQ(all.columns.split(u','), orders::orderColumns().split(u','));
    EXPECT_EQ(all.columns.split(u',').size(), 26);
    // Splitting at commas keeps a space as part of the column name, so the list has to be written
    // without any.
    EXPECT_FALSE(all.columns.contains(u' '));
    ASSERT_EQ(all.filters.size(), 1);
    EXPECT_EQ(all.filters.at(0), (std::pair<QString, QString>{u"invoice_seq"_s, u"not.is.null"_s}));
    EXPECT_EQ(all.order, u"created_at.desc"_s);
    EXPECT_EQ(all.limit, 100);

    // The cleaned text is placed three times inside a bracketed, comma-separated list, where a
    // typed bracket or comma would change the structure of the condition. That is why the search
    // goes through cleanSearch before listQuery.
    const Api::SelectOptions some = orders::listQuery(orders::cleanSearch(u"a(b"_s));
    EXPECT_EQ(orFilter(some), u"(invoice_no.ilike.*a b*,customer_name.ilike.*a b*,order_number.ilike.*a b*)"_s);
    EXPECT_EQ(some.filters.at(0).first, u"invoice_seq"_s);

    // Reading one sale asks for the same columns as the list, so a row from either query has the
    // same fields; the id alone selects it, without order or limit.
    const Api::SelectOptions one = orders::oneQuery(u"sale-1"_s);
    EXPECT_EQ(one.columns, orders::orderColumns());
    ASSERT_EQ(one.filters.size(), 1);
    EXPECT_EQ(one.filters.at(0), (std::pair<QString, QString>{u"id"_s, u"eq.sale-1"_s}));
    EXPECT_FALSE(one.order.has_value());
    EXPECT_FALSE(one.limit.has_value());
}

TEST(OrderTile, TimeAndNumber)
{
    // Times are shown three hours ahead of UTC, so this moment reads 12:00, and 21:30Z on 28
    // February reads 00:30 on 1 March.
    const QDateTime now = QDateTime::fromString(u"2026-03-01T09:00:00Z"_s, Qt::ISODate);
    struct Case {
        const char *row;
        QString number;
        QString when;
    };
    // The time comes from invoiced_at, then created_at, then the given now, moving on when a value
    // is absent or unreadable. The number comes from invoice_no, then order_number, and is empty
    // when neither is there.
    const QList<Case> cases{
        {R"({"invoice_no":"INV-00000007","order_number":"INV-T01-000007","invoiced_at":"2026-02-28T21:30:00Z"})",
         u"INV-00000007"_s, u"2026-03-01  00:30"_s},
        {R"({"order_number":"INV-T01-000008","created_at":"2026-02-28T10:00:00.123456Z"})", u"INV-T01-000008"_s,
         u"2026-02-28  13:00"_s},
        {R"({"invoice_no":null,"order_number":"INV-T01-000009","invoiced_at":"yesterday","created_at":"soon"})",
         u"INV-T01-000009"_s, u"2026-03-01  12:00"_s},
        {R"({"invoiced_at":"bad","created_at":"2026-02-27T00:00:00Z"})", QString(), u"2026-02-27  03:00"_s},
        {R"({})", QString(), u"2026-03-01  12:00"_s},
    };
    for (const Case &c : cases) {
        const InvoiceTile tile = orderTile(json(c.row), now);
        EXPECT_EQ(tile.number, c.number) << c.row;
        EXPECT_TRUE(tile.subline.startsWith(ltr(c.when))) << c.row << " " << tile.subline.toStdString();
    }
    // The total arrives as a string here and must still be read as a number.
    const InvoiceTile named = orderTile(json(R"({"customer_name":"هند","is_b2b":true,"total":"12.5","zatca_status":"reported"})"), now);
    EXPECT_EQ(named.subline, ltr(u"2026-03-01  12:00"_s) + u" • هند"_s);
    EXPECT_TRUE(named.b2b);
    EXPECT_DOUBLE_EQ(named.total, 12.5);
    EXPECT_EQ(named.status, u"reported"_s);
}

TEST(DetailLines, ReadLeniently)
{
    struct Case {
        const char *item;
        QString text;
        QString amount;
    };
    // A given total wins over the product: price 5 with total "4.5" shows 4.50. Otherwise it is
    // price times quantity, 2 × 11.5 = 23.00, with numeric strings accepted and qty read when
    // quantity is absent. A missing quantity shows as 0 yet the price counts once, giving 7.00; an
    // unreadable price counts as 0.
    const QList<Case> cases{
        {R"({"name":"قهوة","quantity":2,"price":8,"total":16})", u"قهوة × 2"_s, u"16.00"_s},
        {R"({"name":"شاي","price":7})", u"شاي × 0"_s, u"7.00"_s},
        {R"({"name":"كيك","quantity":"2","price":"11.5"})", u"كيك × 2"_s, u"23.00"_s},
        {R"({"name":"ماء","qty":3,"price":2})", u"ماء × 3"_s, u"6.00"_s},
        {R"({"quantity":"x","price":5,"total":"4.5"})", u" × 0"_s, u"4.50"_s},
        {R"({"name":"هدية","quantity":1.5,"price":"abc"})", u"هدية × 1.5"_s, u"0.00"_s},
    };
    for (const Case &c : cases) {
        const auto [text, amount] = DetailScaffold::itemRow(json(c.item));
        EXPECT_EQ(text, c.text) << c.item;
        EXPECT_EQ(amount, c.amount) << c.item;
    }
}

TEST(ReturnCounting, ClampsToWholeSoldUnitsAndKeepsTheOrderFirstCounted)
{
    const QJsonObject order = json(R"({"items":[
        {"product_id":"a","name":"قهوة","quantity":2.5},
        {"product_id":"b","name":"كيك","quantity":"3"},
        {"name":"خدمة","quantity":1},
        {"product_id":"c","name":"ماء"},
        {"product_id":"a","name":"قهوة مجانية","quantity":1}]})");
    // The line without a product_id is left out and the two lines of product a are not merged, so
    // the indexes below mean a, b, c and a again.
    const QList<QJsonObject> lines = returnableLines(order);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(soldWhole(lines[0]), 2);
    EXPECT_EQ(soldWhole(lines[1]), 3);
    EXPECT_EQ(soldWhole(lines[2]), 0);

    ReturnCounts counts;
    for (int i = 0; i < 4; ++i)
        counts.plus(u"b"_s, soldWhole(lines[1]));
    EXPECT_EQ(counts.count(u"b"_s), 3);
    for (int i = 0; i < 3; ++i)
        counts.plus(u"a"_s, soldWhole(lines[0]));
    EXPECT_EQ(counts.count(u"a"_s), 2); // 2.5 sold stops at 2
    counts.plus(u"c"_s, soldWhole(lines[2]));
    EXPECT_EQ(counts.count(u"c"_s), 0); // no quantity: nothing to count
    // The second line of the same product shares the count and clamps it with its own sold quantity.
    counts.plus(u"a"_s, soldWhole(lines[3]));
    // The count was 2 and this line sold 1, so the plus lowers it: the limit applies to the shared
    // total, not to the step.
    EXPECT_EQ(counts.count(u"a"_s), 1);
    counts.minus(u"b"_s, 3);
    // Product b comes first because it was counted first, although a leads the order's items; c
    // stays out because its count is 0.
    EXPECT_EQ(counts.lines(), (QList<std::pair<QString, int>>{{u"b"_s, 2}, {u"a"_s, 1}}));

    // Up and back down to 0 sends nothing for it; below 0 stays 0.
    counts.minus(u"a"_s, 2);
    counts.minus(u"a"_s, 2);
    EXPECT_EQ(counts.count(u"a"_s), 0);
    EXPECT_EQ(counts.lines(), (QList<std::pair<QString, int>>{{u"b"_s, 2}}));
    counts.plus(u"a"_s, 2);
    EXPECT_EQ(counts.lines(), (QList<std::pair<QString, int>>{{u"b"_s, 2}, {u"a"_s, 1}}));

    // Lines without a product_id and an items value that is not an array both give an empty list.
    EXPECT_TRUE(returnableLines(json(R"({"items":[{"name":"x","quantity":1}]})")).isEmpty());
    EXPECT_TRUE(returnableLines(json(R"({"items":"none"})")).isEmpty());
}

TEST(CreditNote, FromTheServersAnswer)
{
    // The second item lacks a name and a vat_category and has its quantity and price as strings,
    // and the buyer is a string rather than an object; the expectations below cover how each is
    // read.
    const QJsonObject reply = json(R"({"credit_note_id":"cn1","number":"CN-00000003","is_b2b":false,
        "items":[{"name":"قهوة","quantity":2,"price":8,"total":16,"vat_category":"S"},{"quantity":"1","price":"5","total":5}],
        "subtotal":18.26,"vat":2.74,"total":21,"rounding":0,"discount":0,"discount_net":0,"lines_net":18.26,
        "breakdown":[{"category":"S","rate":15,"taxable":18.26,"tax":2.74}],"buyer":"none","original":"INV-00000009"})");
    const QDateTime now = QDateTime::fromString(u"2026-03-01T09:00:00Z"_s, Qt::ISODate);
    const ReceiptDoc issued = creditNoteDoc(reply, json(R"({"status":"reported","qr":"QUJD"})"), u"تالف"_s, now);
    EXPECT_EQ(issued.kind, ReceiptKind::creditNote);
    EXPECT_EQ(issued.number, u"CN-00000003"_s);
    // The reply carries no time of its own, so the note takes the moment passed in.
    EXPECT_EQ(issued.issuedAt, now);
    ASSERT_EQ(issued.items.size(), 2);
    EXPECT_EQ(issued.items[1].name, QString());
    EXPECT_EQ(issued.items[1].vatCategory, VatCategory::standard);
    EXPECT_DOUBLE_EQ(issued.items[1].quantity, 1);
    EXPECT_DOUBLE_EQ(issued.total, 21);
    EXPECT_EQ(issued.linesNet, 18.26);
    EXPECT_EQ(issued.breakdown.size(), 1);
    EXPECT_FALSE(issued.buyer.has_value());
    EXPECT_EQ(issued.originalInvoice, u"INV-00000009"_s);
    EXPECT_EQ(issued.returnReason, u"تالف"_s);
    EXPECT_EQ(issued.qr, u"QUJD"_s);
    EXPECT_TRUE(issued.reported);
    EXPECT_FALSE(issued.issuedOffline);
    EXPECT_FALSE(issued.paymentMethod.has_value());
    EXPECT_FALSE(issued.cashierName.has_value());

    // Without the issuing answer: no QR and not reported; a null lines_net stays absent.
    QJsonObject bare = reply;
    // An explicit null must stay distinct from 0, which would be a real amount.
    bare.insert("lines_net", QJsonValue::Null);
    // Only an object counts as a buyer; the string "none" above gave no buyer at all.
    bare.insert("buyer", QJsonObject{{"name", "شركة"}});
    const ReceiptDoc unissued = creditNoteDoc(bare, {}, u"تالف"_s, now);
    EXPECT_FALSE(unissued.qr.has_value());
    EXPECT_FALSE(unissued.reported);
    EXPECT_FALSE(unissued.linesNet.has_value());
    ASSERT_TRUE(unissued.buyer.has_value());
}
