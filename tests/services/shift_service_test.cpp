// The terminal's shift against the back office: open, sales in it, cash moves, close with the drawer
// reconciled; and what stays when the server is away.
#include "sale_checkout.h"
#include "server_case.h"
#include "data/shift_methods.h"
#include "services/shift_service.h"

using testing_support::runTask;

namespace {

class Shifts : public ServerCase {
protected:
    void SetUp() override
    {
        ServerCase::SetUp();
        shift = std::make_unique<ShiftService>(api.get(), store.get());
        runTask(shift->load(bo.demoTenantId()));
    }
    std::unique_ptr<ShiftService> shift;
};

TEST_F(Shifts, ADayAtTheTillReconcilesTheDrawer)
{
    EXPECT_EQ(runTask(shift->close(QStringLiteral("ريم"), std::nullopt, QString(), 0)).second,
              QStringLiteral("ما فيه وردية مفتوحة"));
    EXPECT_EQ(runTask(shift->cashMove(QStringLiteral("ريم"), QStringLiteral("in"), QString(), 5)),
              QStringLiteral("ما فيه وردية مفتوحة"));

    ASSERT_EQ(runTask(shift->open(branches[0], std::nullopt, QStringLiteral("ريم"), 100.0)), std::nullopt);
    ASSERT_TRUE(shift->current().has_value());
    const QString id = shift->current()->id();
    EXPECT_NE(id, QStringLiteral("null"));
    EXPECT_DOUBLE_EQ(shift->current()->openingCash(), 100.0);
    EXPECT_EQ(shift->current()->openedBy(), QStringLiteral("ريم"));
    EXPECT_EQ(store->readMap(QStringLiteral("shift_") + bo.demoTenantId())->value("id").toString(), id);

    // Two sales in the shift: 27.00 cash, 27.00 card.
    SalesService sales(api.get(), store.get());
    sales.setShiftIdOf([this]() -> std::optional<QString> {
        return shift->current() ? std::optional<QString>(shift->current()->id()) : std::nullopt;
    });
    runTask(sales.load(bo.demoTenantId()));
    CheckoutInput card = checkout(branches[0]);
    card.paymentMethod = QStringLiteral("card");
    card.amountPaid.reset();
    for (const CheckoutInput &in : {checkout(branches[0]), card}) {
        const Sale s = runTask(sales.create(QStringLiteral("dev-1"), in, {QStringLiteral("INV-D01-1"), 1}, testSeller()));
        EXPECT_EQ(s.value("shift_id").toString(), id);
        ASSERT_TRUE(runTask(sales.upload(s)));
    }
    runTask(shift->refresh());
    EXPECT_EQ(shift->current()->orders(), 2);

    EXPECT_EQ(runTask(shift->cashMove(QStringLiteral("ريم"), QStringLiteral("out"), QStringLiteral("فكة"), 20)), std::nullopt);
    EXPECT_EQ(runTask(shift->cashMove(QStringLiteral("ريم"), QStringLiteral("in"), QString(), 5.5)), std::nullopt);
    EXPECT_FALSE(runTask(shift->cashMove(QStringLiteral("ريم"), QStringLiteral("sideways"), QString(), 5)).value_or(QString()).isEmpty());

    const auto [report, error] = runTask(shift->close(QStringLiteral("سارة"), 26.0, QStringLiteral("تمام"), 110.0));
    ASSERT_EQ(error, std::nullopt);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->value("status").toString(), QStringLiteral("closed"));
    EXPECT_EQ(report->value("orders").toInt(), 2);
    EXPECT_DOUBLE_EQ(report->value("sales").toDouble(), 54.0);
    EXPECT_DOUBLE_EQ(report->value("cash_sales").toDouble(), 27.0);
    EXPECT_DOUBLE_EQ(report->value("expected_cash").toDouble(), 100.0 + 27.0 + 5.5 - 20.0);
    EXPECT_DOUBLE_EQ(report->value("cash_difference").toDouble(), 110.0 - 112.5);
    EXPECT_DOUBLE_EQ(report->value("expected_card").toDouble(), 27.0);
    EXPECT_DOUBLE_EQ(report->value("card_difference").toDouble(), -1.0);
    EXPECT_EQ(report->value("moves").toArray().size(), 2);
    EXPECT_EQ(report->value("closed_by").toString(), QStringLiteral("سارة"));
    EXPECT_FALSE(shift->current().has_value());
    EXPECT_TRUE(store->read(QStringLiteral("shift_") + bo.demoTenantId()) == std::nullopt);

    const std::optional<QJsonObject> again = runTask(shift->report(id));
    ASSERT_TRUE(again.has_value());
    EXPECT_DOUBLE_EQ(again->value("counted_cash").toDouble(), 110.0);
    const QList<QJsonObject> recent = runTask(shift->recent());
    ASSERT_EQ(recent.size(), 1);
    EXPECT_EQ(recent[0].value("status").toString(), QStringLiteral("closed"));
    EXPECT_DOUBLE_EQ(recent[0].value("total_sales").toDouble(), 54.0);
}

TEST_F(Shifts, TheLastKnownShiftStaysThroughOutagesAndAnOpenAnswerWithoutIdIsNoShift)
{
    ASSERT_EQ(runTask(shift->open(branches[0], std::nullopt, QStringLiteral("ريم"), 50.0)), std::nullopt);
    const QString id = shift->current()->id();
    fault(QStringLiteral("/rest/v1/rpc/shift_current"), "status", 1, 503);
    runTask(shift->refresh());
    ASSERT_TRUE(shift->current().has_value());
    EXPECT_EQ(shift->current()->id(), id);

    fault(QStringLiteral("/rest/v1/rpc/shift_close"), "status", 1, 500);
    const auto [report, error] = runTask(shift->close(QStringLiteral("ريم"), std::nullopt, QString(), 50));
    EXPECT_FALSE(report.has_value());
    EXPECT_EQ(error, QStringLiteral("السيرفر غير متاح حالياً — حاول بعد قليل"));
    EXPECT_TRUE(shift->current().has_value());
    ASSERT_EQ(runTask(shift->close(QStringLiteral("ريم"), std::nullopt, QString(), 50)).second, std::nullopt);

    // The server answers the open without an id and has no open shift: that is a failure, not a shift
    // called "null".
    fault(QStringLiteral("/rest/v1/rpc/shift_open"), "status", 1, 200, 0, QJsonObject{{"opening_cash", 10}});
    const std::optional<QString> refused = runTask(shift->open(branches[0], std::nullopt, QStringLiteral("ريم"), 10.0));
    EXPECT_TRUE(refused.has_value());
    EXPECT_FALSE(shift->current().has_value());

    // Offline, the list of recent shifts is empty rather than a failure.
    fault(QStringLiteral("/rest/v1/shifts"), "drop_before", 10);
    EXPECT_TRUE(runTask(shift->recent()).isEmpty());
}

TEST(ShiftLabel, TheTerminalLabelCarriesTheFirstSixCharactersOfTheToken)
{
    // Checked through the server's stored label.
    testing_support::BackOfficeProcess bo;
    const auto tokens = bo.signInDemo();
    for (const QString &token : {QStringLiteral("abcd"), QStringLiteral("abcdefghijklmnopqrstuvwx")}) {
        Api api(bo.base(), bo.caCerts());
        api.setTokenProvider([&]() -> QCoro::Task<std::optional<QString>> {
            const QString t = tokens.access;
            co_return t;
        });
        api.setDeviceId(token);
        QTemporaryDir dir;
        const auto store = LocalStore::openAt(dir.path());
        ShiftService shift(&api, store.get());
        runTask(shift.load(bo.demoTenantId()));
        ASSERT_EQ(runTask(shift.open(std::nullopt, std::nullopt, QStringLiteral("ريم"), 0)), std::nullopt);
        const QJsonArray rows = bo.request("GET", "/rest/v1/shifts?select=terminal_label&terminal_id=eq." + token.toStdString(),
                                           QJsonValue::Undefined, tokens.access)
                                    .body.toArray();
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0].toObject().value("terminal_label").toString(), QStringLiteral("جهاز ") + token.left(6));
    }
}

TEST_F(Shifts, PaymentMethodsKeepTheOrderTheServerWroteThemIn)
{
    const char *answer = R"([{"status": "open", "orders": 36,
        "by_method": {"visa": {"count": 4, "amount": 650.5}, "cash": {"count": 30, "amount": 2000},
                      "mada": {"count": "2", "amount": 90}}}])";
    bo.fault({{"path", "/rest/v1/rpc/shift_report"}, {"kind", "status"}, {"status", 200}, {"text", answer}});
    const std::optional<QJsonObject> report = runTask(shift->report(QStringLiteral("s-1")));
    ASSERT_TRUE(report.has_value());
    QStringList codes;
    for (const ShiftMethod &m : shiftMethods(*report))
        codes.append(m.code + u':' + QString::number(m.count));
    EXPECT_EQ(codes, QStringList({"visa:4", "cash:30", "mada:2"}));
}

} // namespace
