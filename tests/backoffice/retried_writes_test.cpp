// Calls that move money or stock, sent again after their answer was lost (the fault drops it after the
// commit): with the request id made when the operator's sheet or form opened, the second try gets the
// first answer and changes nothing.
#include "bo_suite.h"

#include <functional>

using namespace Qt::StringLiterals;

namespace {

class RetriedWrites : public BackOfficeSuite {
protected:
    void SetUp() override
    {
        BackOfficeSuite::SetUp();
        // The product must track inventory, since two of the cases measure their effect by its
        // stock. Its stock_quantity here is a snapshot; stock() reads the current one.
        product = get(u"/rest/v1/products?select=id,name_ar,base_price,stock_quantity&track_inventory=is.true"
                      "&order=sort_order.asc&limit=1"_s)
                      .body.toArray().at(0).toObject();
        // A fatal failure in SetUp keeps the test body from running with an empty product.
        ASSERT_FALSE(product.isEmpty());
        branch = get(u"/rest/v1/branches?select=id&order=created_at.asc&limit=1"_s).body.toArray().at(0).toObject().value("id").toString();
    }

    // Sells two units, enough for the two returns of one unit each that are made against the same
    // order. Gives the order's id from the answer.
    QString sell(const QString &id)
    {
        const QJsonObject line{{"product_id", product.value("id")}, {"name", product.value("name_ar")}, {"quantity", 2},
                               {"price", product.value("base_price")}, {"vat_category", "S"}};
        const auto r = post(u"/rest/v1/rpc/app_submit_sale"_s,
                            QJsonObject{{"p", QJsonObject{{"id", id}, {"items", QJsonArray{line}}, {"payment_method", "cash"},
                                                          {"branch_id", branch}}}});
        EXPECT_EQ(r.status, 200) << r.raw.toStdString();
        return r.body.toObject().value("order").toObject().value("id").toString();
    }
    // Each caller passes a terminal of its own, which keeps the shifts apart. The opening of 100
    // is also what the shift close later counts as its cash.
    QString openShift(const QString &terminal)
    {
        const auto r = post(u"/rest/v1/rpc/shift_open"_s, QJsonObject{{"p_terminal", terminal}, {"p_opening", 100}, {"p_employee_name", "ريم"}});
        EXPECT_EQ(r.status, 200) << r.raw.toStdString();
        return r.body.toObject().value("id").toString();
    }
    int count(const QString &pathAndQuery) { return get(pathAndQuery).body.toArray().size(); }
    double stock()
    {
        return get("/rest/v1/products?select=stock_quantity&id=eq." + product.value("id").toString())
            .body.toArray().at(0).toObject().value("stock_quantity").toDouble();
    }
    // Reads one figure of the shift's report afresh from the server, so it shows what was really
    // booked.
    double report(const QString &shift, const char *key)
    {
        return post(u"/rest/v1/rpc/shift_report"_s, QJsonObject{{"p_shift", shift}}).body.toObject().value(key).toDouble();
    }

    QJsonObject product;
    QString branch;
};

TEST_F(RetriedWrites, ATrySentAgainAfterALostAnswerChangesNothing)
{
    const QString order = sell(u"retry-return-0001"_s);
    // Two shifts, because cash moves go on in the first after the second has been closed.
    const QString moves = openShift(u"retry-moves-terminal"_s);
    const QString closing = openShift(u"retry-close-terminal"_s);
    // The expense and the purchase carry no p_request: the row's own id, chosen by the client,
    // plays that part.
    const QString expense = u"5a0d6c2e-2b7e-4c55-9a43-3f0d1e7a0001"_s;
    const QString purchase = u"5a0d6c2e-2b7e-4c55-9a43-3f0d1e7a0002"_s;
    // ignore-duplicates lets a second insert of the same id pass without a new row,
    // return=representation asks for the row, and the Accept type asks for it as one object.
    const std::multimap<std::string, std::string> once{{"Prefer", "return=representation,resolution=ignore-duplicates"},
                                                       {"Accept", "application/vnd.pgrst.object+json"}};
    struct Case {
        const char *what;
        QString path;
        QJsonObject body;
        std::multimap<std::string, std::string> headers;
        // Reads the state from the server at each call, so it can be compared before and after a
        // try.
        std::function<double()> effect; // what one try changes by `step`
        double step;
    };
    // The two returns need different request ids: under the same id the second would be answered
    // from the first, and the stock would not move. The lambdas hold references to this test's
    // locals.
    const QList<Case> cases{
        {"a return",
         u"/rest/v1/rpc/create_return"_s,
         {{"p_order", order}, {"p_items", QJsonArray{QJsonObject{{"product_id", product.value("id")}, {"quantity", 1}}}},
          {"p_reason", "تالف"}, {"p_shift", QJsonValue::Null}, {"p_request", "req-return-1"}},
         {},
         [&] { return double(count("/rest/v1/credit_notes?select=id&order_id=eq." + order)); },
         1},
        {"the stock a return gives back", u"/rest/v1/rpc/create_return"_s,
         {{"p_order", order}, {"p_items", QJsonArray{QJsonObject{{"product_id", product.value("id")}, {"quantity", 1}}}},
          {"p_reason", "تالف"}, {"p_shift", QJsonValue::Null}, {"p_request", "req-return-2"}},
         {}, [&] { return stock(); }, 1},
        {"a cash move", u"/rest/v1/rpc/shift_cash_move"_s,
         {{"p_shift", moves}, {"p_kind", "in"}, {"p_amount", 25}, {"p_reason", "فكة"}, {"p_by", "ريم"}, {"p_request", "req-move-1"}},
         {}, [&] { return report(moves, "cash_in"); }, 25},
        {"a shift close", u"/rest/v1/rpc/shift_close"_s,
         {{"p_shift", closing}, {"p_counted_cash", 100}, {"p_counted_card", QJsonValue::Null}, {"p_notes", ""}, {"p_by", "ريم"},
          {"p_request", "req-close-1"}},
         {}, [&] { return double(count(u"/rest/v1/shifts?select=id&status=eq.closed&terminal_id=eq.retry-close-terminal"_s)); }, 1},
        {"a stock adjustment", u"/rest/v1/rpc/adjust_stock"_s,
         {{"p_product", product.value("id")}, {"p_delta", 5}, {"p_reason", "توريد"}, {"p_unit_cost", QJsonValue::Null},
          {"p_request", "req-adjust-1"}},
         {}, [&] { return stock(); }, 5},
        {"an expense", u"/rest/v1/expenses?select=id,amount"_s,
         {{"id", expense}, {"title", "ثلج"}, {"amount", 12.5}, {"category", "أخرى"}, {"payment_method", "cash"}}, once,
         [&] { return double(count("/rest/v1/expenses?select=id&id=eq." + expense)); }, 1},
        {"a purchase", u"/rest/v1/purchase_invoices?select=id,net_amount"_s,
         {{"id", purchase}, {"supplier_name", "مورد الاختبار"}, {"invoice_number", "P-RETRY-1"}, {"invoice_date", "2026-01-05"},
          {"net_amount", 100}, {"vat_amount", 15}},
         once, [&] { return double(count("/rest/v1/purchase_invoices?select=id&id=eq." + purchase)); }, 1},
    };
    for (const Case &c : cases) {
        // Must be read before the fault is set. The fault names no method, and for the expense and
        // the purchase this GET has the same path as the POST, so it would use up the fault.
        const double before = c.effect();
        // Faults match the path without its query: "/rest/v1/expenses?select=id,amount" becomes
        // "/rest/v1/expenses".
        bo().fault({{"kind", "drop_after"}, {"path", c.path.section('?', 0, 0)}});
        EXPECT_EQ(post(c.path, c.body, {}, c.headers).status, 0) << c.what;
        EXPECT_EQ(c.effect(), before + c.step) << c.what << ": the first try stands though its answer was lost";
        const auto again = post(c.path, c.body, {}, c.headers);
        EXPECT_LT(again.status, 300) << c.what << " " << again.raw.toStdString();
        // For the cash move, 0 becomes 25 with the first try and has to stay 25; a repeat that ran
        // would make it 50.
        EXPECT_EQ(c.effect(), before + c.step) << c.what << ": the try sent again changed nothing";
        const auto third = post(c.path, c.body, {}, c.headers);
        // The first answer never arrived, so the third is compared with the second.
        EXPECT_EQ(third.body, again.body) << c.what << ": every later try gets the first answer";
    }

    // Another id is another move; an id of another call or tenant is not the same request.
    const double cashIn = report(moves, "cash_in");
    QJsonObject move{{"p_shift", moves}, {"p_kind", "in"}, {"p_amount", 10}, {"p_reason", "فكة"}, {"p_by", "ريم"}, {"p_request", "req-move-2"}};
    ASSERT_EQ(post(u"/rest/v1/rpc/shift_cash_move"_s, move).status, 200);
    EXPECT_EQ(report(moves, "cash_in"), cashIn + 10);
    // This id was already used by the stock adjustment. Request ids are kept apart by call, so the
    // move runs and adds another 10.
    move.insert("p_request", "req-adjust-1");
    ASSERT_EQ(post(u"/rest/v1/rpc/shift_cash_move"_s, move).status, 200);
    EXPECT_EQ(report(moves, "cash_in"), cashIn + 20);
    // A request id that is no short text is refused before anything runs.
    move.insert("p_request", QString(65, u'x'));
    // One character more than the 64 allowed.
    EXPECT_EQ(post(u"/rest/v1/rpc/shift_cash_move"_s, move).status, 400);
    // A number is refused too, even a short one.
    move.insert("p_request", 7);
    EXPECT_EQ(post(u"/rest/v1/rpc/shift_cash_move"_s, move).status, 400);
    // Still the two accepted moves of 10, so neither refused call booked anything.
    EXPECT_EQ(report(moves, "cash_in"), cashIn + 20);
}

// A refused try keeps no answer: once the cause is mended, the same id runs.
TEST_F(RetriedWrites, ARefusalIsNotTheFirstAnswer)
{
    const QString shift = openShift(u"retry-refusal-terminal"_s);
    QJsonObject move{{"p_shift", shift}, {"p_kind", "out"}, {"p_amount", 0}, {"p_reason", "ثلج"}, {"p_by", "ريم"}, {"p_request", "req-refused-1"}};
    EXPECT_EQ(post(u"/rest/v1/rpc/shift_cash_move"_s, move).status, 400);
    // The request id stays the same and the amount alone is mended. Had the 400 been kept as the
    // answer to this id, the next call would get it again.
    move.insert("p_amount", 7);
    EXPECT_EQ(post(u"/rest/v1/rpc/shift_cash_move"_s, move).status, 200);
    // The refused try left nothing behind, so the total is the one move of 7.
    EXPECT_EQ(report(shift, "cash_out"), 7);
}

} // namespace
