// The shift screen against the development back office: amounts as typed, opening with the float, cash
// moves, closing with the server's report printed, the recent list and the verdict chips.
#include "features/back_office_case.h"
#include "core/ids.h"
#include "app/app_services.h"
#include "features/shift/shift_report_card.h"
#include "features/shift/shift_screen.h"
#include "printing/printer_service.h"
#include "services/connectivity_service.h"
#include "services/shift_service.h"
#include "core/api.h"
#include "ui/theme.h"
#include "support/app_harness.h"
#include "support/printer_listener.h"
#include "support/ink.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "ui/busy_button.h"
#include "ui/labeled_field.h"
#include "ui/modal_dialog.h"
#include "ui/snack.h"
#include "ui/status_chip.h"
#include "ui/card.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using testing_support::runTask;
using testing_support::waitUntil;

namespace {

// Drives the shift screen from a typed amount to the state the shift service holds, and reads the
// outcome from snacks, dialogs, the report card and the printer listener. The two plain tests
// build the verdict chip and the report card from values alone. The fixture tests start with the
// printer settings saved and the recent list loaded, and a cash move or a close needs an open
// shift first, by openWith() or by the service itself. Server work finishes later than the click
// that starts it, so the tests wait on state before they compare.
class ShiftScreenTest : public BackOfficeScreenCase {
protected:
    ShiftScreenTest() : BackOfficeScreenCase(Host::ownScreen) {}
    void SetUp() override
    {
        BackOfficeScreenCase::SetUp();
        PrinterSettings p;
        p.mode = PrintMode::network;
        p.host = u"127.0.0.1"_s;
        // The port is the listener's own, so what the app prints over the network arrives in this
        // process, where waitForJobs() can count it.
        p.port = printer.port();
        runTask(app.services().printer().save(p));
        screen = showOwn(new ShiftScreen(app.services(), &window));
        // The first load of the recent list has to end here; otherwise a test that looks for the
        // empty-list label could look before the list has settled.
        EXPECT_TRUE(waitUntil([&] { return !screen->recentLoading(); }));
    }

    ui::ModalDialog *dialog(const char *name)
    {
        ui::ModalDialog *d = nullptr;
        // The lookup is repeated on each poll because the dialog may be created some time after
        // the click. Found is not enough, it must be visible too. The result is null when no
        // dialog of that name turned up before the wait ran out.
        waitUntil([&] { return (d = window.findChild<ui::ModalDialog *>(QLatin1String(name))) && d->isVisible(); });
        return d;
    }
    // Returns void because the ASSERT macros need it. A failed one leaves only this helper, so the
    // calling test carries on.
    void openWith(const QString &typed)
    {
        screen->openingField()->setText(typed);
        screen->openButton()->click();
        ASSERT_TRUE(waitUntil([&] { return app.services().shift().current().has_value(); }));
        // The open ends with a second read of the shift; the screen takes no other action before it.
        ASSERT_TRUE(waitUntil([&] { return !screen->openButton()->busy(); }, 30000));
    }

    testing_support::PrinterListener printer;
    ShiftScreen *screen = nullptr;
};

} // namespace

TEST(ShiftDiffChip, VerdictByDifference)
{
    struct Row {
        double d;
        const char *label;
        QColor color;
    };
    // The sign picks the word and the colour, and the figure is printed without it and with two
    // decimals: -12.5 becomes a red shortage of 12.50, 3 an amber surplus of 3.00, and 0 a green
    // match with no figure.
    for (const Row &r : std::vector<Row>{{0, "مطابق", tone::green},
                                         {-12.5, "عجز 12.50", tone::red},
                                         {3, "زيادة 3.00", tone::amber}}) {
        // With no parent widget the chip has no other owner, so the unique_ptr has to delete it.
        std::unique_ptr<ui::StatusChip> chip(shift_ui::diffChip(r.d, nullptr));
        EXPECT_EQ(chip->label(), QString::fromUtf8(r.label)) << r.d;
        EXPECT_EQ(chip->color(), r.color) << r.d;
    }
}

TEST(ShiftReportCardTest, BlocksFollowTheReport)
{
    // The figures agree with each other: 100 opening cash and 80 cash sales make 180 expected, and
    // 167.5 counted is 12.5 short. The 80 in cash and 35 by card add up to the 115 of sales.
    QJsonObject r{{"status", "closed"},  {"orders", 3},       {"sales", 115},      {"opening_cash", 100},
                  {"cash_sales", 80},    {"expected_cash", 180}, {"counted_cash", 167.5}, {"cash_difference", -12.5},
                  {"by_method", QJsonObject{{"cash", QJsonObject{{"amount", 80}}}, {"card", QJsonObject{{"amount", 35}}}}}};
    ShiftReportCard withoutCard(r, [] {});
    EXPECT_EQ(withoutCard.findChild<QLabel *>("reportTitle")->text(), u"نتيجة الموازنة"_s);
    // Card sales of 35 alone do not bring the card block: the report has no counted card total
    // yet, so the cash verdict is the only chip.
    EXPECT_EQ(withoutCard.findChild<QWidget *>("cardBlock"), nullptr);
    const auto chips = withoutCard.findChildren<ui::StatusChip *>();
    ASSERT_EQ(chips.size(), 1);
    EXPECT_EQ(chips[0]->label(), u"عجز 12.50"_s);
    // The report carries no refunds, so no label in the card may have the refunds caption.
    bool refundsShown = false;
    for (auto *l : withoutCard.findChildren<QLabel *>())
        refundsShown |= l->text() == u"المرتجعات"_s;
    EXPECT_FALSE(refundsShown);

    // The same report goes on with a card count added, so the second block and second chip come
    // from these keys. The status turns to open as well, and with it the title changes from the
    // balancing result to the plain shift title.
    r["counted_card"] = 35;
    r["expected_card"] = 35;
    r["card_difference"] = 0;
    r["status"] = "open";
    ShiftReportCard withCard(r, [] {});
    EXPECT_EQ(withCard.findChild<QLabel *>("reportTitle")->text(), u"الوردية"_s);
    ASSERT_NE(withCard.findChild<QWidget *>("cardBlock"), nullptr);
    EXPECT_EQ(withCard.findChildren<ui::StatusChip *>().size(), 2);
}

// A withdrawal whose answer was lost after the server booked it, typed again: the drawer is short by it once.
TEST_F(ShiftScreenTest, AWithdrawalTypedAgainAfterALostAnswerIsBookedOnce)
{
    openWith(u"500"_s);
    ASSERT_TRUE(waitUntil([&] { return snack() == u"تم فتح الوردية"_s; }));
    // One full withdrawal through the dialog, run twice with the same amount. The event loop turns
    // first so that the dialog of the earlier run can go before the next one is looked up by the
    // same name.
    const auto withdraw = [&] {
        testing_support::turnEventLoop();
        window.findChild<QPushButton *>("cashOut")->click();
        ui::ModalDialog *d = dialog("cashMoveDialog");
        ASSERT_NE(d, nullptr);
        d->findChild<LabeledField *>("moveAmount")->setText(u"20"_s);
        d->findChild<QPushButton *>("dialogOk")->click();
    };
    // The server books the move and only then drops the answer. The fault covers four requests, so
    // a repeat sent within the first attempt can lose its answer too.
    app.bo.fault(QJsonObject{{"path", "/rest/v1/rpc/shift_cash_move"}, {"kind", "drop_after"}, {"count", 4}});
    withdraw();
    // The snack of the opening may still be showing, so the wait is for a different text; the next
    // check then makes sure that it does not claim success.
    ASSERT_TRUE(waitUntil([&] { return !snack().isEmpty() && snack() != u"تم فتح الوردية"_s; }, 60000));
    EXPECT_NE(snack(), u"تم تسجيل السحب"_s);
    app.bo.clearFaults();
    // No answer counts as no server: the till is back online once its probe reaches the server again.
    ASSERT_TRUE(waitUntil([&] { return app.services().connectivity().online(); }, 90000));
    withdraw();
    ASSERT_TRUE(waitUntil([&] { return snack() == u"تم تسجيل السحب"_s; }, 60000));

    const std::optional<QJsonObject> report = runTask(app.services().shift().report(app.services().shift().current()->id()));
    ASSERT_TRUE(report.has_value());
    // Two withdrawals of 20 were confirmed in the dialog, yet the report must say 20 and not 40:
    // the second attempt has to settle the first one, not add to it.
    EXPECT_EQ(report->value("cash_out").toDouble(), 20);
}

TEST_F(ShiftScreenTest, OpenMoveCloseAndPrint)
{
    EXPECT_EQ(screen->openingField()->text(), u"0"_s);
    ASSERT_NE(window.findChild<QLabel *>("noRecent"), nullptr);

    // An empty field is not read as zero: a float of nothing has to be typed as 0. The refusal is
    // checked without waiting, so it must come within the click itself, and no shift is opened.
    screen->openingField()->setText(QString());
    screen->openButton()->click();
    EXPECT_EQ(snack(), u"اكتب مبلغ العهدة (صفر إذا ما فيه)"_s);
    EXPECT_FALSE(app.services().shift().current().has_value());

    // Arabic-Indic digits are accepted for the float and read as 500.
    openWith(u"٥٠٠"_s);
    EXPECT_EQ(app.services().shift().current()->openingCash(), 500);
    ASSERT_TRUE(waitUntil([&] { return snack() == u"تم فتح الوردية"_s; }));
    EXPECT_FALSE(screen->openButton()->busy());

    // A cash move of zero is refused; one with an empty reason goes through.
    window.findChild<QPushButton *>("cashIn")->click();
    ui::ModalDialog *d = dialog("cashMoveDialog");
    ASSERT_NE(d, nullptr);
    d->findChild<LabeledField *>("moveAmount")->setText(u"0"_s);
    d->findChild<QPushButton *>("dialogOk")->click();
    ASSERT_TRUE(waitUntil([&] { return snack() == u"المبلغ غير صحيح"_s; }));
    // Lets the finished dialog go before the next one opens under the same object name; dialog()
    // could otherwise find the old one.
    testing_support::turnEventLoop();
    window.findChild<QPushButton *>("cashOut")->click();
    d = dialog("cashMoveDialog");
    ASSERT_NE(d, nullptr);
    d->findChild<LabeledField *>("moveAmount")->setText(u"20"_s);
    d->findChild<QPushButton *>("dialogOk")->click();
    ASSERT_TRUE(waitUntil([&] { return snack() == u"تم تسجيل السحب"_s; }));
    testing_support::turnEventLoop();

    // Close: a blank counted cash is refused, then the report comes back and prints.
    screen->closeButton()->click();
    d = dialog("closeShiftDialog");
    ASSERT_NE(d, nullptr);
    d->findChild<QPushButton *>("dialogOk")->click();
    ASSERT_TRUE(waitUntil([&] { return snack() == u"اكتب النقد المعدود"_s; }));
    testing_support::turnEventLoop();
    screen->closeButton()->click();
    d = dialog("closeShiftDialog");
    ASSERT_NE(d, nullptr);
    // The float of 500 less the 20 withdrawn leaves 480 expected, as the refused move of zero
    // counts for nothing. Counting 470 therefore gives a difference of -10.
    d->findChild<LabeledField *>("countedCash")->setText(u"470"_s);
    d->findChild<QPushButton *>("dialogOk")->click();
    // The report card appears only after the server has answered the close, so its presence marks
    // the end of the action.
    ASSERT_TRUE(waitUntil([&] { return screen->reportCard() != nullptr; }));
    const QJsonObject report = screen->reportCard()->report();
    EXPECT_EQ(numberOf(report.value("expected_cash")), 480);
    EXPECT_EQ(numberOf(report.value("cash_difference")), -10);
    // No card total typed: none sent, no card block.
    EXPECT_EQ(screen->reportCard()->findChild<QWidget *>("cardBlock"), nullptr);
    EXPECT_TRUE(printer.waitForJobs(1));
    EXPECT_FALSE(app.services().shift().current().has_value());

    // The closed shift is listed; its row opens its report again.
    ASSERT_TRUE(waitUntil([&] { return !window.findChildren<ui::Card *>("recentShift").isEmpty(); }));
    testing_support::saveScreenshots(&window, u"shift_screen"_s);
}

TEST_F(ShiftScreenTest, OfflineEveryActionRefuses)
{
    // A shift has to be open before the server goes, since both refusals below are about actions
    // on an open shift. A typed float of 0 is valid.
    openWith(u"0"_s);
    app.bo.stop();
    // Stopping the server does not tell the app anything; this read fails against it, and the test
    // then waits until the app counts itself offline.
    runTask(app.services().shift().refresh());
    ASSERT_TRUE(waitUntil([&] { return !app.services().connectivity().online(); }));
    window.findChild<QPushButton *>("cashIn")->click();
    // Both refusals are compared straight after the click, so they must come at once, before any
    // dialog is filled in or any request is awaited.
    EXPECT_EQ(snack(), u"حركة الصندوق تحتاج إنترنت"_s);
    screen->closeButton()->click();
    EXPECT_EQ(snack(), u"إقفال الوردية يحتاج إنترنت"_s);
    EXPECT_TRUE(screen->closeButton()->isVisible());
}

TEST_F(ShiftScreenTest, ACardTotalThatDoesNotReadRefusesTheClose)
{
    openWith(u"100"_s);
    screen->closeButton()->click();
    ui::ModalDialog *d = dialog("closeShiftDialog");
    ASSERT_NE(d, nullptr);
    d->findChild<LabeledField *>("countedCash")->setText(u"100"_s);
    // A grouping comma makes the total unreadable, and the close is refused as a whole. Taking the
    // text as blank would be wrong, because a blank card total is allowed and would close the
    // shift without it. The shift stays open and no report card appears.
    d->findChild<LabeledField *>("countedCard")->setText(u"1,234.50"_s);
    d->findChild<QPushButton *>("dialogOk")->click();
    ASSERT_TRUE(waitUntil([&] { return snack() == u"إجمالي الشبكة غير صحيح — اكتبه بالأرقام أو اتركه فاضي"_s; }));
    EXPECT_TRUE(app.services().shift().current().has_value());
    EXPECT_EQ(screen->reportCard(), nullptr);
}

TEST_F(ShiftScreenTest, ClosedShiftsListAgainWhenShownAndWhenTheConnectionComesBack)
{
    ShiftService &shift = app.services().shift();
    // Opens and closes a shift through the service, past the screen's own buttons, so the screen
    // does not take part. A default ActionResult means that the step succeeded.
    const auto closeOne = [&] {
        ASSERT_EQ(runTask(shift.open(app.services().branchId(), std::nullopt, u"ريم"_s, 0)), ActionResult());
        ASSERT_EQ(runTask(shift.close(u"ريم"_s, std::nullopt, QString(), 0, uuidV4())), ActionResult());
    };
    const auto listed = [&] {
        testing_support::turnEventLoop(); // replaced rows go first
        return window.findChildren<ui::Card *>("recentShift").size();
    };
    ASSERT_NE(window.findChild<QLabel *>("noRecent"), nullptr);

    // Closed away from this screen: listed when the section is shown again.
    closeOne();
    EXPECT_EQ(listed(), 0);
    // Hiding and showing stands for leaving the section and coming back, which is what makes the
    // screen read the list again.
    screen->hide();
    screen->show();
    ASSERT_TRUE(waitUntil([&] { return listed() == 1; }));

    // Shown while the server is away: the list comes once it is back.
    closeOne();
    // An answer of 503 to the list counts as the server being away: loading ends without the new
    // row, and the app goes offline.
    app.bo.fault({{"path", "/rest/v1/shifts"}, {"kind", "status"}, {"status", 503}});
    screen->hide();
    screen->show();
    ASSERT_TRUE(waitUntil([&] { return !screen->recentLoading(); }));
    ASSERT_FALSE(app.services().connectivity().online());
    // The successful check brings the app online, and that change alone must reload the list, as
    // the screen is not shown again. The two closed shifts make two rows.
    runTask(app.services().connectivity().check());
    EXPECT_TRUE(waitUntil([&] { return listed() == 2; }));
}

// A closed shift's row: its start reads left to right (date, two spaces, time) and stands at the start
// side above the cashier's line, not at the far side beside the verdict chip.
TEST_F(ShiftScreenTest, ClosedShiftRowKeepsItsStartAtTheStartSide)
{
    ShiftService &shift = app.services().shift();
    ASSERT_EQ(runTask(shift.open(app.services().branchId(), std::nullopt, u"ريم"_s, 0)), ActionResult());
    ASSERT_EQ(runTask(shift.close(u"ريم"_s, std::nullopt, QString(), 0, uuidV4())), ActionResult());
    screen->hide();
    screen->show();
    ASSERT_TRUE(waitUntil([&] { return window.findChild<QLabel *>("recentStart") != nullptr; }));
    auto *when = window.findChild<QLabel *>("recentStart");
    auto *line = window.findChild<QLabel *>("recentLine");
    ASSERT_NE(line, nullptr);
    const QString text = when->text();
    // The 19 characters are one opening mark, 10 for the date, two spaces, 5 for the time and one
    // closing mark, which puts the spaces at 11 and 12.
    ASSERT_EQ(text.size(), 19);
    // U+2066 and U+2069 isolate the text as left to right; without them a right-to-left line could
    // place the time before the date.
    EXPECT_EQ(text.front(), QChar(0x2066));
    EXPECT_EQ(text.back(), QChar(0x2069));
    EXPECT_EQ(text.mid(11, 2), u"  "_s);
    QCoreApplication::processEvents();
    const QRect whenInk = testing_support::inkRect(when, &window);
    const QRect lineInk = testing_support::inkRect(line, &window);
    ASSERT_FALSE(whenInk.isEmpty() || lineInk.isEmpty());
    // The painted text is compared, not the label boxes, because a wide label can hold its text at
    // either side. Both rectangles are in window coordinates, and in the right-to-left layout the
    // start side is the right edge.
    EXPECT_NEAR(whenInk.right(), lineInk.right(), 3);
}
