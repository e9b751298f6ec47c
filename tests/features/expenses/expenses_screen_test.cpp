// The expenses screen against the development back office: the list and its month total, the add sheet's
// checks and insert, deletion after confirmation, and the offline refusal.
#include "features/back_office_case.h"
#include "app/app_services.h"
#include "core/api.h"
#include "core/clock.h"
#include "features/expenses/expense_sheet.h"
#include "features/expenses/expenses_screen.h"
#include "services/connectivity_service.h"
#include "support/app_harness.h"
#include "support/run_task.h"
#include "support/ink.h"
#include "support/snack_log.h"
#include "support/screenshot.h"
#include "ui/busy_button.h"
#include "ui/empty_state.h"
#include "ui/labeled_field.h"
#include "ui/modal_dialog.h"
#include "ui/snack.h"
#include "ui/stat_tile.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using testing_support::runTask;
using testing_support::waitUntil;

namespace {
// Builds one expense row shaped like the server's answer. Passing QJsonValue::Undefined as the
// time leaves created_at out of the row altogether, which is how the tests get an expense without
// a time; a null would still be inserted as a key.
QJsonObject row(QJsonValue createdAt, QJsonValue amount, const QString &method = u"cash"_s)
{
    QJsonObject r{{"id", "1"}, {"title", "x"}, {"amount", amount}, {"category", u"إيجار"_s}, {"payment_method", method}};
    if (!createdAt.isUndefined())
        r.insert("created_at", createdAt);
    return r;
}
} // namespace

TEST(ExpensesRules, MonthTotalFollowsTheBusinessCalendar)
{
    // A fixed clock, 13:00 on 15 December in UTC+3, so the expected sum does not depend on the day
    // the test runs.
    const QDateTime now = QDateTime::fromString("2026-12-15T10:00:00Z", Qt::ISODate);
    const ExpensesScreen::Rows rows = {
        row("2026-11-30T22:30:00Z", 100),        // 01:30 on 1 December in UTC+3: this month
        row("2026-11-30T20:59:00Z", 7),          // 23:59 on 30 November: last month
        row("2026-12-10T08:00:00+00:00", "12.5"), // amount as text
        row(QJsonValue::Undefined, 50),          // no time: counts nothing
        row("not a date", 60),
        row("2025-12-10T08:00:00Z", 9),          // same month, another year
    };
    // 100 + 12.5 = 112.5. Grouping by UTC month would lose the first row and give 12.5, comparing
    // the month without the year would add 9, and treating an unreadable or absent time as today
    // would add 60 or 50.
    EXPECT_DOUBLE_EQ(ExpensesScreen::monthTotal(rows, now), 112.5);
}

// The date is an isolated run inside the Arabic line, so it reads 2026-12-02 and not 02-12-2026.
TEST(ExpensesRules, DetailLineShowsLabelsOrStoredWords)
{
    // 22:00 UTC is already 01:00 on 16 December in UTC+3, which is why the line without a time
    // expects the 16th and not the 15th.
    const QDateTime now = QDateTime::fromString("2026-12-15T22:00:00Z", Qt::ISODate);
    // Both conversions show here: the code "card" becomes its Arabic label, and 21:30 UTC on 1
    // December becomes 00:30 on the 2nd.
    EXPECT_EQ(ExpensesScreen::detailLine(row("2026-12-01T21:30:00Z", 1, "card"), now),
              u"إيجار • بطاقة • \u20662026-12-02\u2069"_s);
    // A payment method already stored as an Arabic word matches no code and passes through
    // unchanged. 10:00 UTC is 13:00 the same day, so the date stays the 1st.
    EXPECT_EQ(ExpensesScreen::detailLine(row("2026-12-01T10:00:00Z", 1, u"نقدي"_s), now),
              u"إيجار • نقدي • \u20662026-12-01\u2069"_s);
    // Without a time the line shows today's business date.
    EXPECT_EQ(ExpensesScreen::detailLine(row(QJsonValue::Undefined, 1, "transfer"), now),
              u"إيجار • تحويل • \u20662026-12-16\u2069"_s);
}

namespace {
// Puts the expenses screen straight into the test window and waits for its first load, so each
// test starts from a settled list. The back office comes from the base class, so its SetUp has to
// run first.
class ExpensesScreenTest : public BackOfficeScreenCase {
protected:
    ExpensesScreenTest() : BackOfficeScreenCase(Host::ownScreen) {}
    void SetUp() override
    {
        BackOfficeScreenCase::SetUp();
        // Children inherit the direction from the window. The check of the tile's ink compares
        // right edges and holds just for a right-to-left layout.
        window.setLayoutDirection(Qt::RightToLeft);
        screen = showOwn(new ExpensesScreen(app.services(), &window));
        waitForList();
    }

    // The view is tested for null before it is asked whether it loads. A failed ASSERT in a helper
    // returns from the helper alone, so the calling test still runs on after the failure is
    // recorded.
    void waitForList()
    {
        ASSERT_TRUE(waitUntil([&] { return screen->view() && !screen->view()->loading(); }));
    }
    // Clicks the add button and polls for the sheet, which may appear some turns of the event loop
    // later. The result is null when no sheet was found in time, so callers assert on it before
    // use.
    ExpenseSheet *openSheet()
    {
        screen->addButton()->click();
        ExpenseSheet *sheet = nullptr;
        // The lookup is repeated on each poll and its result kept in the captured pointer, because
        // the sheet may not exist yet on the first pass.
        waitUntil([&] { return (sheet = window.findChild<ExpenseSheet *>()) && sheet->isVisible(); });
        return sheet;
    }
    // Reads the titles from the labels in the widget tree and not from the loaded rows, so the
    // tests compare what is displayed.
    QStringList shownTitles()
    {
        QStringList out;
        for (auto *l : screen->view()->findChildren<QLabel *>(u"expenseTitle"_s))
            out << l->text();
        return out;
    }

    // Made in SetUp with the window as its parent; null before that.
    ExpensesScreen *screen = nullptr;
};
} // namespace

TEST_F(ExpensesScreenTest, SheetRefusesMissingDescriptionOrAmount)
{
    ExpenseSheet *sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    struct Case {
        const char *description;
        const char *amount;
        bool ok;
    };
    // One sheet serves all the cases, each overwriting both fields. A comma counts as the decimal
    // point, so "12,5" is 12.5; zero, a negative number, plain letters and a description of spaces
    // are refused. The last case leaves the description empty, and the checks after the loop
    // depend on that.
    for (const Case &c : std::vector<Case>{{"كهرباء", "12,5", true},
                                           {"كهرباء", "0", false},
                                           {"كهرباء", "-3", false},
                                           {"كهرباء", "abc", false},
                                           {"   ", "10", false},
                                           {"", "10", false}}) {
        sheet->description()->setText(QString::fromUtf8(c.description));
        sheet->amount()->setText(QString::fromLatin1(c.amount));
        // The result is either the JSON row to send or the message to show. The kind is asserted
        // before std::get, which throws when the other alternative is held.
        const auto r = sheet->row();
        if (c.ok) {
            ASSERT_TRUE(std::holds_alternative<QJsonObject>(r)) << c.amount;
            EXPECT_DOUBLE_EQ(std::get<QJsonObject>(r).value("amount").toDouble(), 12.5);
        } else {
            ASSERT_TRUE(std::holds_alternative<QString>(r)) << c.amount;
            EXPECT_EQ(std::get<QString>(r), u"اكتب الوصف والمبلغ"_s);
        }
    }
    // A refused save sends nothing and keeps the sheet open with its values.
    sheet->amount()->setText("0");
    // Saving is awaited directly and not clicked, so the refusal is already on show when the next
    // line reads it.
    runTask(sheet->save());
    EXPECT_EQ(ui::shownSnack(sheet), u"اكتب الوصف والمبلغ"_s);
    EXPECT_TRUE(sheet->isVisible());
    // Empty is the value the last case of the table left behind, so this shows that the refused
    // save did not alter the field.
    EXPECT_EQ(sheet->description()->text(), QString());
}

TEST_F(ExpensesScreenTest, AddListAndDelete)
{
    auto *empty = screen->view()->findChild<ui::EmptyState *>();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->title(), u"لا توجد مصروفات"_s);

    ExpenseSheet *sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    // The sheet opens with a category and a payment method already chosen; the test replaces both
    // below, so the stored row cannot match by default.
    EXPECT_EQ(sheet->category(), u"إيجار"_s);
    EXPECT_EQ(sheet->paymentMethod(), u"نقدي"_s);
    // The spaces around the text are deliberate: the list and the server are both expected to hold
    // the title trimmed.
    sheet->description()->edit()->insert(u"  فاتورة كهرباء "_s);
    QTest::keyClicks(sheet->amount()->edit(), "12,5");
    sheet->setCategory(u"كهرباء وماء"_s);
    sheet->setPaymentMethod(u"بطاقة"_s);
    sheet->saveButton()->click();
    // The counter is awaited first because right after the click the view is not loading yet, and
    // waiting for the list alone would succeed at once on the old, empty one. It stands at 1, so
    // the first load is not counted.
    ASSERT_TRUE(waitUntil([&] { return screen->reloadCount() == 1; }));
    waitForList();
    EXPECT_EQ(shownTitles(), QStringList{u"فاتورة كهرباء"_s});

    // The server holds the row as sent.
    Api::SelectOptions o;
    const QString table = u"expenses"_s;
    const auto rows = testing_support::runTask(app.services().api().select(table, o));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value("title").toString(), u"فاتورة كهرباء"_s);
    EXPECT_DOUBLE_EQ(rows[0].value("amount").toDouble(), 12.5);
    EXPECT_EQ(rows[0].value("category").toString(), u"كهرباء وماء"_s);
    EXPECT_EQ(rows[0].value("payment_method").toString(), u"بطاقة"_s);

    auto *tile = screen->view()->findChild<ui::StatTile *>();
    ASSERT_NE(tile, nullptr);
    // The new expense is the sole one and falls in the current month, so the tile shows it alone,
    // padded to two decimals.
    EXPECT_EQ(tile->value(), u"12.50 ⃁"_s);
    // The card's line carries the isolated date; the tile's figure stands under its label at the start side.
    auto *detail = screen->view()->findChild<QLabel *>(u"expenseDetail"_s);
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(detail->text().startsWith(u"كهرباء وماء • بطاقة • \u2066"_s)) << detail->text().toStdString();
    EXPECT_TRUE(detail->text().endsWith(QChar(0x2069)));
    auto *tileLabel = tile->findChild<QLabel *>(u"statLabel"_s);
    auto *tileValue = tile->findChild<QLabel *>(u"statValue"_s);
    // Compares the painted glyphs and not the label boxes, since a box can be aligned while its
    // text is not. Three pixels allow for the different side bearings of the two texts.
    EXPECT_NEAR(testing_support::inkRect(tileValue, &window).right(), testing_support::inkRect(tileLabel, &window).right(), 3);
    testing_support::saveScreenshots(&window, u"expenses_screen"_s);

    // Cancelling the confirmation keeps the row; confirming deletes it and reloads.
    auto deleteAndAnswer = [&](const char *button) {
        // Clicks the delete button of the first card found, then waits for the dialog button with
        // the given object name, because the confirmation opens asynchronously.
        screen->view()->findChild<QToolButton *>(u"deleteExpense"_s)->click();
        QPushButton *b = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (b = window.findChild<QPushButton *>(QString::fromLatin1(button))) && b->isVisible(); }));
        b->click();
    };
    deleteAndAnswer("confirmCancel");
    // A cancelled deletion leaves no new state to wait for, so one turn of the event loop gives a
    // wrong deletion the chance to show before the count is read.
    testing_support::turnEventLoop();
    EXPECT_EQ(shownTitles().size(), 1);
    deleteAndAnswer("confirmOk");
    ASSERT_TRUE(waitUntil([&] { return screen->view()->findChild<ui::EmptyState *>() != nullptr; }));
    EXPECT_TRUE(runTask(app.services().api().select(table, o)).isEmpty());
}

TEST_F(ExpensesScreenTest, OfflineAddIsRefusedAndDeleteFailsWithTheFriendlyText)
{
    QJsonObject r{{"title", "x"}, {"amount", 5}};
    const QString table = u"expenses"_s;
    // Inserted through the API and not through the sheet, so the screen learns of the row by the
    // explicit reload. This must happen while the server still runs.
    runTask(app.services().api().insert(table, r));
    runTask(screen->view()->reload());
    ASSERT_EQ(shownTitles().size(), 1);

    app.bo.stop();
    // The check makes the connectivity service notice the stopped server; the add button's refusal
    // is then tested with the service known to be offline.
    runTask(app.services().connectivity().check());
    ASSERT_FALSE(app.services().connectivity().online());
    // The log is set up before the click so that it is already listening when the message appears.
    // Each next() takes the following message in order.
    testing_support::SnackLog snacks(screen);
    screen->addButton()->click();
    EXPECT_EQ(snacks.next(), u"تسجيل المصروفات يحتاج إنترنت"_s);
    EXPECT_EQ(window.findChild<ExpenseSheet *>(), nullptr);

    // Unlike adding, deleting still opens its confirmation while offline. The request then fails,
    // a message appears and the card stays in the list.
    screen->view()->findChild<QToolButton *>(u"deleteExpense"_s)->click();
    QPushButton *ok = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (ok = window.findChild<QPushButton *>(u"confirmOk"_s)) && ok->isVisible(); }));
    ok->click();
    EXPECT_FALSE(snacks.next().isEmpty());
    EXPECT_EQ(shownTitles().size(), 1);
    app.bo.start();
}

TEST_F(ExpensesScreenTest, MonthTotalCountsTheRowsBeyondTheList)
{
    // 301 expenses this month: the oldest, 100.00, is not among the newest 300 listed.
    QJsonArray rows{QJsonObject{{"title", "الأقدم"}, {"amount", 100}}};
    for (int i = 0; i < 300; ++i)
        rows.append(QJsonObject{{"title", u"مصروف %1"_s.arg(i)}, {"amount", 1}});
    Api::SendOptions o;
    // The oldest expense goes in a request of its own before the others, so that its row is older
    // than the 300 that follow together.
    o.json = QJsonArray{rows.first()};
    runTask(app.services().api().send("POST", u"/rest/v1/expenses"_s, o));
    // Taken out before the second request, or the 100 would be stored twice and the total would be
    // 500.
    rows.removeFirst();
    o.json = rows;
    runTask(app.services().api().send("POST", u"/rest/v1/expenses"_s, o));
    runTask(screen->view()->reload());
    EXPECT_EQ(shownTitles().size(), 300);
    EXPECT_FALSE(shownTitles().contains(u"الأقدم"_s));
    auto *tile = screen->view()->findChild<ui::StatTile *>();
    ASSERT_NE(tile, nullptr);
    // 100 + 300 × 1 = 400. A total summed from the listed rows would show 300.
    EXPECT_EQ(tile->value(), u"400.00 ⃁"_s);
}

TEST_F(ExpensesScreenTest, ADeleteWhoseReloadFailsSaysSo)
{
    // The row is inserted and listed before the fault is set, because this reload is itself a GET
    // on the faulted path.
    runTask(app.services().api().insert(u"expenses"_s, QJsonObject{{"title", "x"}, {"amount", 5}}));
    runTask(screen->view()->reload());
    ASSERT_EQ(shownTitles().size(), 1);
    // The deletion goes through; the list's reload after it is refused.
    app.bo.fault({{"path", "/rest/v1/expenses"}, {"method", "GET"}, {"kind", "status"}, {"status", 400},
                  {"body", QJsonObject{{"message", "list refused"}}}});
    screen->view()->findChild<QToolButton *>(u"deleteExpense"_s)->click();
    QPushButton *ok = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (ok = window.findChild<QPushButton *>(u"confirmOk"_s)) && ok->isVisible(); }));
    testing_support::SnackLog snacks(screen);
    ok->click();
    EXPECT_EQ(snacks.next(), u"انحذف المصروف لكن ما تحدّثت القائمة: list refused"_s);
    // This select is also a GET on the same path and has to succeed, so it relies on the fault
    // having been spent on the screen's own reload. The empty answer proves that the deletion
    // reached the server.
    EXPECT_TRUE(runTask(app.services().api().select(u"expenses"_s, {})).isEmpty());
}
