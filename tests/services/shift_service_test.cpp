// The terminal's shift against the back office: open, sales in it, cash moves, close with the drawer
// reconciled; and what stays when the server is away.
#include "core/ids.h"
#include "sale_checkout.h"
#include "server_case.h"
#include "data/shift_methods.h"
#include "services/shift_service.h"

using namespace Qt::StringLiterals;

using testing_support::runTask;

namespace {

// Each test starts with a ShiftService already loaded for the demo tenant, so no test has to call
// load() before it opens or refreshes a shift.
class Shifts : public ServerCase {
protected:
    void SetUp() override
    {
        // The base set-up comes first: api and store, handed to the service as plain pointers,
        // have to exist by then.
        ServerCase::SetUp();
        shift = std::make_unique<ShiftService>(api.get(), store.get());
        runTask(shift->load(bo.demoTenantId()));
    }
    std::unique_ptr<ShiftService> shift;
};

TEST_F(Shifts, ADayAtTheTillReconcilesTheDrawer)
{
    // With no shift open, closing and moving cash are both refused with the same message, and the
    // refused close leaves no report behind.
    EXPECT_EQ(runTask(shift->close(u"ريم"_s, std::nullopt, QString(), 0, uuidV4())).text(), u"ما فيه وردية مفتوحة"_s);
    EXPECT_FALSE(shift->closingReport().has_value());
    EXPECT_EQ(runTask(shift->cashMove(u"ريم"_s, CashDirection::in, QString(), 5, uuidV4())).text(),
              u"ما فيه وردية مفتوحة"_s);

    ASSERT_EQ(runTask(shift->open(branches[0], std::nullopt, u"ريم"_s, 100.0)), ActionResult());
    ASSERT_TRUE(shift->current().has_value());
    const QString id = shift->current()->id();
    // An id that is missing from an answer and turned into text could read "null", which would
    // pass a plain check for a non-empty id.
    EXPECT_NE(id, u"null"_s);
    EXPECT_DOUBLE_EQ(shift->current()->openingCash(), 100.0);
    EXPECT_EQ(shift->current()->openedBy(), u"ريم"_s);
    // The open shift is also written to the local store under a key that holds the tenant id; the
    // close below has to remove that entry again.
    EXPECT_EQ(store->readMap(u"shift_"_s + bo.demoTenantId())->value("id").toString(), id);

    // Two sales in the shift: 27.00 cash, 27.00 card.
    SalesService sales(api.get(), store.get());
    // The sales service asks for the shift id through this callback, so it sees the shift that is
    // open when it asks. With no shift open the answer is nullopt, not an empty id.
    sales.setShiftIdOf([this]() -> std::optional<QString> {
        return shift->current() ? std::optional<QString>(shift->current()->id()) : std::nullopt;
    });
    runTask(sales.load(bo.demoTenantId()));
    CheckoutInput card = checkout(branches[0]);
    card.paymentMethod = PaymentMethod::card;
    card.amountPaid.reset();
    for (const CheckoutInput &in : {checkout(branches[0]), card}) {
        const Sale s = runTask(sales.create(u"dev-1"_s, in, {u"INV-D01-1"_s, 1}, testSeller()));
        // The sale carries the shift id before it is uploaded, so the link does not depend on the
        // server adding it.
        EXPECT_EQ(s.value("shift_id").toString(), id);
        ASSERT_TRUE(runTask(sales.upload(s)));
    }
    // The uploads went through the sales service, so the shift is read again from the server
    // before its order count is checked.
    runTask(shift->refresh());
    EXPECT_EQ(shift->current()->orders(), 2);

    // One move each way, with different amounts, so that a swapped sign would show in the expected
    // cash. The second move has no reason text and is still accepted.
    EXPECT_EQ(runTask(shift->cashMove(u"ريم"_s, CashDirection::out, u"فكة"_s, 20, uuidV4())), ActionResult());
    EXPECT_EQ(runTask(shift->cashMove(u"ريم"_s, CashDirection::in, QString(), 5.5, uuidV4())), ActionResult());

    // Someone other than the opener closes, with 26.00 counted on the card side and 110.00 in the
    // drawer. Both counts are short on purpose, so neither difference is zero.
    ASSERT_EQ(runTask(shift->close(u"سارة"_s, 26.0, u"تمام"_s, 110.0, uuidV4())), ActionResult());
    const std::optional<QJsonObject> report = shift->closingReport();
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->value("status").toString(), u"closed"_s);
    EXPECT_EQ(report->value("orders").toInt(), 2);
    EXPECT_DOUBLE_EQ(report->value("sales").toDouble(), 54.0);
    EXPECT_DOUBLE_EQ(report->value("cash_sales").toDouble(), 27.0);
    // Card sales stay out of the drawer: 100 opening + 27 cash sale + 5.5 in - 20 out = 112.5.
    EXPECT_DOUBLE_EQ(report->value("expected_cash").toDouble(), 100.0 + 27.0 + 5.5 - 20.0);
    // A difference is counted minus expected, so a shortage is negative: 110 - 112.5 = -2.5 here,
    // and 26 - 27 = -1 for the card.
    EXPECT_DOUBLE_EQ(report->value("cash_difference").toDouble(), 110.0 - 112.5);
    EXPECT_DOUBLE_EQ(report->value("expected_card").toDouble(), 27.0);
    EXPECT_DOUBLE_EQ(report->value("card_difference").toDouble(), -1.0);
    EXPECT_EQ(report->value("moves").toArray().size(), 2);
    EXPECT_EQ(report->value("closed_by").toString(), u"سارة"_s);
    // A successful close clears the shift both in memory and in the store, while the closing
    // report stays readable.
    EXPECT_FALSE(shift->current().has_value());
    EXPECT_TRUE(store->read(u"shift_"_s + bo.demoTenantId()) == std::nullopt);

    // A closed shift can still be read by its id, with the drawer count that was given at the
    // close.
    const std::optional<QJsonObject> again = runTask(shift->report(id));
    ASSERT_TRUE(again.has_value());
    EXPECT_DOUBLE_EQ(again->value("counted_cash").toDouble(), 110.0);
    const QList<QJsonObject> recent = runTask(shift->recent());
    ASSERT_EQ(recent.size(), 1);
    EXPECT_EQ(recent[0].value("status").toString(), u"closed"_s);
    // The list names the sum total_sales where the report calls it sales; both are 27 + 27 = 54.
    EXPECT_DOUBLE_EQ(recent[0].value("total_sales").toDouble(), 54.0);
}

TEST_F(Shifts, TheLastKnownShiftStaysThroughOutagesAndAnOpenAnswerWithoutIdIsNoShift)
{
    ASSERT_EQ(runTask(shift->open(branches[0], std::nullopt, u"ريم"_s, 50.0)), ActionResult());
    const QString id = shift->current()->id();
    // A 503 says nothing about the shift, so a failed refresh must keep the last known one instead
    // of reading the failure as "no shift open".
    fault(u"/rest/v1/rpc/shift_current"_s, "status", 1, 503);
    runTask(shift->refresh());
    ASSERT_TRUE(shift->current().has_value());
    EXPECT_EQ(shift->current()->id(), id);

    fault(u"/rest/v1/rpc/shift_close"_s, "status", 1, 500);
    EXPECT_EQ(runTask(shift->close(u"ريم"_s, std::nullopt, QString(), 50, uuidV4())).text(), u"السيرفر غير متاح حالياً — حاول بعد قليل"_s);
    // A failed close changes nothing on the terminal: no report and the shift still open, which is
    // what lets the same close be tried again and succeed below.
    EXPECT_FALSE(shift->closingReport().has_value());
    EXPECT_TRUE(shift->current().has_value());
    ASSERT_EQ(runTask(shift->close(u"ريم"_s, std::nullopt, QString(), 50, uuidV4())), ActionResult());
    EXPECT_TRUE(shift->closingReport().has_value());

    // The server answers the open without an id and has no open shift: that is a failure, not a shift
    // called "null".
    fault(u"/rest/v1/rpc/shift_open"_s, "status", 1, 200, 0, QJsonObject{{"opening_cash", 10}});
    // The earlier shift was closed above, so there is no last known shift that could hide a
    // wrongly accepted answer.
    EXPECT_FALSE(runTask(shift->open(branches[0], std::nullopt, u"ريم"_s, 10.0)));
    EXPECT_FALSE(shift->current().has_value());

    // Offline, the list of recent shifts is empty rather than a failure.
    fault(u"/rest/v1/shifts"_s, "drop_before", 10);
    EXPECT_TRUE(runTask(shift->recent()).isEmpty());
}

TEST(ShiftLabel, TheTerminalLabelCarriesTheFirstSixCharactersOfTheToken)
{
    // Checked through the server's stored label.
    testing_support::BackOfficeProcess bo;
    const auto tokens = bo.signInDemo();
    // One token is shorter than six characters and must appear whole, as "abcd"; the longer one is
    // cut to "abcdef".
    for (const QString &token : {u"abcd"_s, u"abcdefghijklmnopqrstuvwx"_s}) {
        Api api(bo.base(), bo.caCerts());
        api.setTokenProvider([&]() -> QCoro::Task<std::optional<QString>> {
            const QString t = tokens.access;
            co_return t;
        });
        // The device id is what the server stores as terminal_id, which the query below filters
        // by.
        api.setDeviceId(token);
        // A new folder for each token keeps the shift stored in the first round out of the second.
        QTemporaryDir dir;
        const auto store = LocalStore::openAt(dir.path());
        ShiftService shift(&api, store.get());
        runTask(shift.load(bo.demoTenantId()));
        ASSERT_EQ(runTask(shift.open(std::nullopt, std::nullopt, u"ريم"_s, 0)), ActionResult());
        const QJsonArray rows = bo.request("GET", "/rest/v1/shifts?select=terminal_label&terminal_id=eq." + token.toStdString(),
                                           QJsonValue::Undefined, tokens.access)
                                    .body.toArray();
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0].toObject().value("terminal_label").toString(), u"جهاز "_s + token.left(6));
    }
}

TEST_F(Shifts, PaymentMethodsKeepTheOrderTheServerWroteThemIn)
{
    // The methods are deliberately not in alphabetical order. QJsonObject sorts its keys, so
    // reading them from it would give cash, mada, visa.
    const char *answer = R"([{"status": "open", "orders": 36,
        "by_method": {"visa": {"count": 4, "amount": 650.5}, "cash": {"count": 30, "amount": 2000},
                      "mada": {"count": "2", "amount": 90}}}])";
    // The answer travels as a text value inside the rule; built as a QJsonObject it would lose its
    // order before it left the test.
    bo.fault({{"path", "/rest/v1/rpc/shift_report"}, {"kind", "status"}, {"status", 200}, {"text", answer}});
    const std::optional<QJsonObject> report = runTask(shift->report(u"s-1"_s));
    ASSERT_TRUE(report.has_value());
    QStringList codes;
    for (const ShiftMethod &m : shiftMethods(*report))
        codes.append(m.code + u':' + QString::number(m.count));
    // The count of mada arrives as the string "2" and must still be read as the number 2.
    EXPECT_EQ(codes, QStringList({"visa:4", "cash:30", "mada:2"}));
}

} // namespace
