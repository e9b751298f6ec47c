/*
 * Pins down how a stored sale is read: the fixed words for payment, order, discount and cash
 * direction, their labels, and the getters of Sale over its JSON map. Many checks run as tables,
 * where a row pairs a JSON text with the value expected from it; the text goes through map and
 * Sale::fromJson, and a mismatch prints it. Missing, mistyped and unknown input is covered beside
 * good input, and mostly yields a fallback instead of an error. Copies of a Sale share one map,
 * while fromJson starts a separate one.
 */
#include "data/cash_move.h"
#include "data/einvoice_status.h"
#include "data/sale.h"
#include "data/sale_choices.h"

#include <gtest/gtest.h>
#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace {

// A text that is not valid JSON, or whose top level is not an object, comes back as an empty
// object without an error. A typo in a fixture therefore looks like a record with no fields.
QJsonObject map(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// The words stored in sales and sent to the server, each read back to its value; other spellings are not
// the set's.
TEST(SaleChoices, WordsBothWays)
{
    // Each pair is checked both ways, so two values sharing one word would fail. The table is
    // written by hand: a new PaymentMethod value is covered once it gets a row here.
    const std::pair<PaymentMethod, QString> payments[] = {
        {PaymentMethod::cash, u"cash"_s},         {PaymentMethod::mada, u"mada"_s},
        {PaymentMethod::card, u"card"_s},         {PaymentMethod::transfer, u"transfer"_s},
        {PaymentMethod::applePay, u"applepay"_s}, {PaymentMethod::stcPay, u"stcpay"_s},
        {PaymentMethod::mixed, u"mixed"_s},       {PaymentMethod::online, u"online"_s},
        {PaymentMethod::credit, u"credit"_s},     {PaymentMethod::visa, u"visa"_s},
        {PaymentMethod::mastercard, u"mastercard"_s}, {PaymentMethod::platform, u"platform"_s},
    };
    for (const auto &[m, word] : payments) {
        EXPECT_EQ(paymentMethodKey(m), word);
        EXPECT_EQ(paymentMethodOf(word), m) << word.toStdString();
    }
    const std::pair<OrderType, QString> orders[] = {
        {OrderType::dineIn, u"dine_in"_s}, {OrderType::takeaway, u"takeaway"_s}, {OrderType::delivery, u"delivery"_s},
        {OrderType::retail, u"retail"_s},  {OrderType::service, u"service"_s},   {OrderType::carWash, u"car_wash"_s},
        {OrderType::online, u"online"_s},
    };
    for (const auto &[t, word] : orders) {
        EXPECT_EQ(orderTypeKey(t), word);
        EXPECT_EQ(orderTypeOf(word), t) << word.toStdString();
    }
    EXPECT_EQ(discountTypeKey(DiscountType::amount), u"amount"_s);
    EXPECT_EQ(discountTypeKey(DiscountType::percent), u"percent"_s);
    EXPECT_EQ(discountTypeOf(u"percent"_s), DiscountType::percent);
    EXPECT_EQ(cashDirectionKey(CashDirection::in), u"in"_s);
    EXPECT_EQ(cashDirectionKey(CashDirection::out), u"out"_s);
    EXPECT_EQ(cashDirectionOf(u"out"_s), CashDirection::out);
    // Near misses, each tried on all four sets: a capital letter, a hyphen for the underscore, an
    // empty text and a leading space. The match is exact, without case folding or trimming, and a
    // miss gives an empty optional, not a default value.
    for (const QString &other : {u"Cash"_s, u"dine-in"_s, u""_s, u" amount"_s}) {
        EXPECT_FALSE(paymentMethodOf(other));
        EXPECT_FALSE(orderTypeOf(other));
        EXPECT_FALSE(discountTypeOf(other));
        EXPECT_FALSE(cashDirectionOf(other));
    }
}

// Labels of the words records hold; a word the till does not know is shown as it is, and an e-invoice
// status it does not know has no label and is never taken as settled.
TEST(SaleChoices, LabelsOfStoredWords)
{
    struct Row { QString (*label)(const QString &); const char *word; const char *shown; };
    // The status label is optional, so this turns a missing one into a visible marker. The lambda
    // captures nothing, which lets it convert to the plain function pointer in Row.
    const auto einvoice = [](const QString &w) { return einvoiceStatusLabel(w).value_or(u"<none>"_s); };
    for (const Row &r : std::initializer_list<Row>{
             {paymentMethodLabel, "mada", "مدى"},
             {paymentMethodLabel, "applepay", "Apple Pay"},
             {paymentMethodLabel, "visa", "visa"}, // a method without a label of its own
             {paymentMethodLabel, "bitcoin", "bitcoin"},
             {paymentMethodLabel, "", ""},
             {orderTypeLabel, "car_wash", "غسيل سيارة"},
             {orderTypeLabel, "dine-in", "dine-in"},
             {einvoice, "cleared_warnings", "معتمدة (ملاحظات)"},
             {einvoice, "signed", "موقّعة — بانتظار الإرسال"},
             {einvoice, "Reported", "<none>"},
             {einvoice, "cleared_later", "<none>"}})
        EXPECT_EQ(r.label(QString::fromUtf8(r.word)), QString::fromUtf8(r.shown)) << r.word;
    EXPECT_EQ(paymentMethodLabel(PaymentMethod::credit), u"آجل"_s);
    EXPECT_FALSE(einvoiceStatusLabel(std::nullopt));

    for (const char *settled : {"reported", "reported_warnings", "cleared", "cleared_warnings"})
        EXPECT_TRUE(isFinalZatcaStatus(QString::fromLatin1(settled))) << settled;
    // Rejected and failed invoices stay open. Cleared and cleared_later show that the match is
    // neither case-blind nor by prefix.
    for (const char *open : {"pending", "signed", "rejected", "error", "queued", "failed", "not_onboarded", "Cleared",
                             "cleared_later", ""})
        EXPECT_FALSE(isFinalZatcaStatus(QString::fromLatin1(open))) << open;
    EXPECT_FALSE(isFinalZatcaStatus(std::nullopt));
    // This walks the program's own table, so a row added there is checked without a change here.
    for (const WordRow<EinvoiceStatus> &row : einvoiceStatuses)
        EXPECT_EQ(einvoiceStatusOf(einvoiceStatusWord(row.key)), row.key) << row.word.toString().toStdString();
}

// Queued and failed sales both still wait for upload; synced alone ends the wait. A status that is
// absent, misspelt or not a text reads as queued, so a damaged record stays in line for upload
// instead of passing as sent: {"status":2} gives queued and pending.
TEST(Sale, Status)
{
    struct Row { const char *json; SaleStatus status; bool pending; };
    for (const Row &r : std::initializer_list<Row>{
             {R"({})", SaleStatus::queued, true},
             {R"({"status":"queued"})", SaleStatus::queued, true},
             {R"({"status":"synced"})", SaleStatus::synced, false},
             {R"({"status":"failed"})", SaleStatus::failed, true},
             {R"({"status":"Synced"})", SaleStatus::queued, true},
             {R"({"status":"uploaded"})", SaleStatus::queued, true},
             {R"({"status":2})", SaleStatus::queued, true},
             {R"({"status":null})", SaleStatus::queued, true}}) {
        const Sale s = Sale::fromJson(map(r.json));
        EXPECT_EQ(s.status(), r.status) << r.json;
        EXPECT_EQ(s.pendingUpload(), r.pending) << r.json;
    }
    EXPECT_EQ(saleStatusName(SaleStatus::failed), u"failed"_s);
}

// A set on one handle is seen through a const copy and through a copy in a list. Holding a Sale as
// const therefore does not freeze its fields.
TEST(Sale, CopiesShareOneMapButFromJsonCopies)
{
    QJsonObject source = map(R"({"id":"a","status":"queued","total":10})");
    Sale ledger = Sale::fromJson(source);
    const Sale screen = ledger; // the selling screen's handle on the same record
    QList<Sale> list{ledger};
    ledger.set(u"status"_s, u"synced"_s);
    ledger.set(u"total"_s, 11.5);
    EXPECT_EQ(screen.status(), SaleStatus::synced);
    EXPECT_EQ(list.first().total(), 11.5);
    EXPECT_EQ(screen.toJson().value("total").toDouble(), 11.5);
    // The map it was made from is not touched, and a new record from it is independent.
    EXPECT_EQ(source.value("status").toString(), u"queued"_s);
    source.insert("total", 99);
    EXPECT_EQ(ledger.total(), 11.5);
    // Going through toJson and fromJson detaches a record: other keeps synced, the status at that
    // moment, when ledger then turns to failed.
    const Sale other = Sale::fromJson(ledger.toJson());
    ledger.set(u"status"_s, u"failed"_s);
    EXPECT_EQ(other.status(), SaleStatus::synced);
}

// A stored row's text becomes a record with the same fields as the map it reads as; a text that is not
// one object (a damaged row) gives none, so the load skips it.
TEST(Sale, FromStoredText)
{
    const QByteArray stored = R"({"id":"s1","invoice_no":"INV-7","is_b2b":true,"issued_at":"2026-03-01T09:30:00.000Z",)"
                              R"("payment_method":"mada","status":"failed","tax_amount":1.5,"total":11.5,)"
                              R"("zatca_status":"cleared"})";
    const std::optional<Sale> s = Sale::fromText(stored);
    ASSERT_TRUE(s.has_value());
    const Sale m = Sale::fromJson(map(stored.constData()));
    EXPECT_EQ(s->id(), m.id());
    EXPECT_EQ(s->status(), SaleStatus::failed);
    EXPECT_EQ(s->issued(), m.issued());
    EXPECT_EQ(s->total(), 11.5);
    EXPECT_EQ(s->vat(), 1.5);
    EXPECT_EQ(s->paymentMethod(), PaymentMethod::mada);
    EXPECT_EQ(s->invoiceNo(), u"INV-7"_s);
    EXPECT_EQ(s->zatcaStatus(), std::optional<QString>(u"cleared"_s));
    EXPECT_TRUE(s->b2b());
    EXPECT_EQ(s->toJson(), m.toJson());

    // In order: no text, an object cut off before its brace, an array around a good object, a bare
    // string, null, and two objects in a row. The last shows that text after a complete object
    // also spoils the row.
    for (const char *bad : {"", "{\"id\":\"s1\"", "[{\"id\":\"s1\"}]", "\"s1\"", "null", "{} {}"})
        EXPECT_FALSE(Sale::fromText(bad).has_value()) << bad;
}

TEST(Sale, Getters)
{
    const Sale s = Sale::fromJson(map(R"({
        "id": 17, "total": "31.00", "subtotal": 28.34, "tax_amount": 2.66, "discount_amount": 4,
        "discount_net": 3.66, "lines_net": 32, "rounding_amount": -0.01,
        "tax_breakdown": [{"category":"S"}, 5, {"category":"Z"}], "items": {"name":"x"},
        "cashier_name": "سارة", "customer_name": null, "zatca_qr": "QR", "phase1_qr": "P1",
        "buyer": {"vat_number":"300000000000003"}, "last_error": "تعذر", "amount_paid": 0,
        "change_due": null, "payment_method": "", "zatca_status": "cleared_warnings"})"));
    EXPECT_EQ(s.id(), u"17"_s);
    EXPECT_EQ(s.total(), 31.0);
    EXPECT_EQ(s.subtotal(), 28.34);
    EXPECT_EQ(s.vat(), 2.66);
    EXPECT_EQ(s.discount(), 4.0);
    EXPECT_EQ(s.discountNet(), 3.66);
    EXPECT_EQ(s.linesNet(), 32.0);
    EXPECT_EQ(s.rounding(), -0.01);
    // The 5 in tax_breakdown is not an object and is dropped, so Z moves from index 2 to index 1.
    // The size is asserted first because the next line indexes the list.
    ASSERT_EQ(s.breakdown().size(), 2);
    EXPECT_EQ(s.breakdown()[1].value("category").toString(), u"Z"_s);
    EXPECT_TRUE(s.items().isEmpty());
    EXPECT_EQ(s.cashier(), u"سارة"_s);
    EXPECT_FALSE(s.customerName().has_value());
    EXPECT_EQ(s.zatcaQr(), u"QR"_s);
    EXPECT_EQ(s.phase1(), u"P1"_s);
    ASSERT_TRUE(s.buyer().has_value());
    EXPECT_EQ(s.buyer()->value("vat_number").toString(), u"300000000000003"_s);
    EXPECT_EQ(s.lastError(), u"تعذر"_s);
    // Zero is a recorded amount, while the null change_due is no amount. The optional keeps the
    // two apart.
    EXPECT_EQ(s.amountPaid(), 0.0);
    EXPECT_FALSE(s.changeDue().has_value());
    EXPECT_EQ(s.paymentMethod(), PaymentMethod::cash);
    // The getter reads an empty method as cash, but the payload carries the stored text unchanged.
    // An absent key would come out as "missing" and fail.
    EXPECT_EQ(s.submitPayload().value("payment_method").toString(u"missing"_s), QString()); // sent as stored
    EXPECT_EQ(s.orderType(), u"takeaway"_s);
    EXPECT_TRUE(s.cleared());

    // A default-built Sale has no fields. Its id is the text "null", so a check for an empty id
    // would not notice it.
    const Sale empty;
    EXPECT_EQ(empty.id(), u"null"_s);
    EXPECT_EQ(empty.paymentMethod(), PaymentMethod::cash);
    EXPECT_FALSE(empty.amountPaid().has_value());
    EXPECT_FALSE(empty.buyer().has_value());
    EXPECT_FALSE(Sale::fromJson(map(R"({"buyer":"x"})")).buyer().has_value());
    EXPECT_EQ(empty.total(), 0.0);
}

// The server's number wins over invoice_no once it is set. A null counts as not set and falls
// back, but an empty text counts as set: with "" from the server the result is empty, not
// INV-A1-000001.
TEST(Sale, InvoiceNo)
{
    struct Row { const char *json; const char *out; };
    for (const Row &r : std::initializer_list<Row>{
             {R"({"server_invoice_no":"S-9","invoice_no":"INV-A1-000001"})", "S-9"},
             {R"({"invoice_no":"INV-A1-000001"})", "INV-A1-000001"},
             {R"({"server_invoice_no":null,"invoice_no":"INV-A1-000001"})", "INV-A1-000001"},
             {R"({"server_invoice_no":"","invoice_no":"INV-A1-000001"})", ""},
             {R"({"invoice_no":42})", "42"},
             {R"({})", ""}})
        EXPECT_EQ(Sale::fromJson(map(r.json)).invoiceNo(), QString::fromLatin1(r.out)) << r.json;
}

TEST(Sale, IssuedAt)
{
    const QDateTime now(QDate(2025, 3, 6), QTime(12, 0), Qt::UTC);
    struct Row { const char *json; QDateTime out; };
    // Six fraction digits are cut to milliseconds, 123456 becoming 123. An offset is applied, so
    // 00:30 on 6 March at +03:00 is 21:30 UTC on 5 March. Unreadable text, a number and a missing
    // key give the fallback.
    const QList<Row> rows{
        {R"({"issued_at":"2025-03-05T21:30:00.123Z"})", QDateTime(QDate(2025, 3, 5), QTime(21, 30, 0, 123), Qt::UTC)},
        {R"({"issued_at":"2025-03-05T21:30:00.123456Z"})", QDateTime(QDate(2025, 3, 5), QTime(21, 30, 0, 123), Qt::UTC)},
        {R"({"issued_at":"2025-03-05T21:30:00Z"})", QDateTime(QDate(2025, 3, 5), QTime(21, 30), Qt::UTC)},
        {R"({"issued_at":"2025-03-06T00:30:00+03:00"})", QDateTime(QDate(2025, 3, 5), QTime(21, 30), Qt::UTC)},
        {R"({"issued_at":"yesterday"})", now},
        {R"({"issued_at":12})", now},
        {R"({})", now},
    };
    for (const Row &r : rows) {
        const QDateTime got = Sale::fromJson(map(r.json)).issuedAt(now);
        EXPECT_EQ(got.toMSecsSinceEpoch(), r.out.toMSecsSinceEpoch()) << r.json << " " << got.toString(Qt::ISODateWithMs).toStdString();
    }
}

TEST(Sale, AwaitingClearance)
{
    // A sale waits when active is true, is_b2b is the boolean true and the status is not a cleared
    // one; a missing status waits too. The word reported still waits here, although
    // isFinalZatcaStatus counts it as settled. The text "true" is not the boolean, so that sale
    // does not wait.
    struct Row { const char *json; bool active; bool awaiting; };
    for (const Row &r : std::initializer_list<Row>{
             {R"({"is_b2b":true,"zatca_status":"pending"})", true, true},
             {R"({"is_b2b":true,"zatca_status":"pending"})", false, false},
             {R"({"is_b2b":true})", true, true},
             {R"({"is_b2b":true,"zatca_status":"cleared"})", true, false},
             {R"({"is_b2b":true,"zatca_status":"cleared_warnings"})", true, false},
             {R"({"is_b2b":true,"zatca_status":"reported"})", true, true},
             {R"({"is_b2b":false,"zatca_status":"pending"})", true, false},
             {R"({"is_b2b":"true","zatca_status":"pending"})", true, false},
             {R"({"zatca_status":"pending"})", true, false}})
        EXPECT_EQ(Sale::fromJson(map(r.json)).b2bAwaitingClearance(r.active), r.awaiting) << r.json << r.active;
}

TEST(Sale, Demo)
{
    const QDateTime now(QDate(2025, 3, 6), QTime(9, 15, 0, 250), Qt::UTC);
    const Sale demo = Sale::demo(now);
    const QJsonObject m = demo.toJson();
    // The exact key list is compared, so a field added to the demo fails until it is listed.
    // QJsonObject returns its keys sorted.
    EXPECT_EQ(m.keys(), (QStringList{"cashier_name", "daily_order_number", "id", "issued_at", "items", "order_number",
                                     "order_type", "table_number"}));
    EXPECT_EQ(demo.id(), u"demo"_s);
    EXPECT_EQ(m.value("order_number").toString(), u"TEST-0042"_s);
    EXPECT_EQ(m.value("daily_order_number"), QJsonValue(42));
    EXPECT_EQ(demo.orderType(), u"dine_in"_s);
    EXPECT_EQ(m.value("table_number").toString(), u"7"_s);
    EXPECT_EQ(demo.cashier(), u"تجربة"_s);
    // Local wall time without a zone, which reads back as the same instant.
    const QString issued = m.value("issued_at").toString();
    EXPECT_FALSE(issued.endsWith(u'Z'));
    EXPECT_EQ(issued, now.toLocalTime().toString(Qt::ISODateWithMs));
    // The fallback passed is an invalid date, so it cannot hide a text that failed to parse. The
    // 250 milliseconds show that the fraction survives.
    EXPECT_EQ(demo.issuedAt(QDateTime()).toMSecsSinceEpoch(), now.toMSecsSinceEpoch());
    const auto items = demo.items();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0], (QJsonObject{{"name", u"برجر لحم"_s}, {"quantity", 2}, {"note", u"بدون بصل"_s}}));
    EXPECT_EQ(items[1], (QJsonObject{{"name", u"بطاطس كبير"_s}, {"quantity", 1}}));
}

} // namespace
