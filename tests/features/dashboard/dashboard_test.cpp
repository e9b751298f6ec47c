// The dashboard: its range bounds on the UTC+3 business clock, the figures and cards from the server's
// app_dashboard (checked against sales made through the sales service), the stored copies offline, the
// status pills per role.
#include "dashboard_case.h"

#include "core/api.h"
#include "core/clock.h"
#include "core/format.h"
#include "core/pricing.h"
#include "core/store.h"
#include "features/dashboard/dashboard_figures.h"
#include "features/dashboard/dashboard_screen.h"
#include "features/dashboard/hours_chart.h"
#include "features/dashboard/payments_card.h"
#include "features/dashboard/status_row.h"
#include "features/dashboard/top_card.h"
#include "data/sale_choices.h"
#include "services/device_service.h"
#include "services/sales_service.h"
#include "services/session_service.h"
#include "ui/choice_row.h"
#include "ui/stat_tile.h"

#include <QAbstractButton>
#include <QChildEvent>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>

using namespace Qt::StringLiterals;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

QDateTime utc(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC();
}

QJsonObject entry(const QJsonValue &h, const QJsonValue &total)
{
    return QJsonObject{{"h", h}, {"total", total}};
}

} // namespace

TEST(DashboardBounds, OnTheBusinessClock)
{
    struct Case {
        const char *now;
        const char *range;
        const char *from;
        const char *to;
    };
    for (const Case &c : std::vector<Case>{
             // 23:59 and 00:01 at UTC+3 are two business days.
             {"2026-12-15T20:59:00Z", "today", "2026-12-14T21:00:00Z", "2026-12-15T21:00:00Z"},
             {"2026-12-15T21:01:00Z", "today", "2026-12-15T21:00:00Z", "2026-12-15T21:02:00Z"},
             // 21:30 UTC is already the next day at UTC+3: today starts at 21:00 UTC of the same UTC date.
             {"2026-12-15T21:30:00Z", "today", "2026-12-15T21:00:00Z", "2026-12-15T21:31:00Z"},
             // Yesterday ends exactly at today's start, not a minute past now.
             {"2026-12-15T10:00:00Z", "yesterday", "2026-12-13T21:00:00Z", "2026-12-14T21:00:00Z"},
             {"2026-12-15T21:30:00Z", "yesterday", "2026-12-14T21:00:00Z", "2026-12-15T21:00:00Z"},
             {"2026-12-15T10:00:00Z", "week", "2026-12-08T21:00:00Z", "2026-12-15T10:01:00Z"},
             // The 1st of a month at 00:30 UTC+3: the month started 30 minutes ago.
             {"2026-11-30T21:30:00Z", "month", "2026-11-30T21:00:00Z", "2026-11-30T21:31:00Z"},
             {"2026-12-15T10:00:00Z", "month", "2026-11-30T21:00:00Z", "2026-12-15T10:01:00Z"},
             {"2027-01-01T00:00:00Z", "month", "2026-12-31T21:00:00Z", "2027-01-01T00:01:00Z"},
         }) {
        const DashBounds b = dashboardBounds(QString::fromLatin1(c.range), utc(c.now));
        EXPECT_EQ(b.from, utc(c.from)) << c.now << " " << c.range;
        EXPECT_EQ(b.to, utc(c.to)) << c.now << " " << c.range;
    }
}

TEST(DashboardRules, HoursFiguresAndGreeting)
{
    // Hours 24 and -1 are ignored; a later entry for an hour replaces the earlier one; texts are read.
    const QList<double> byHour = hourSlots({entry(3, 10), entry(24, 99), entry(-1, 98), entry(3, 25), entry("7", "4.5"),
                                           entry("x", 1), entry(QJsonValue(), "y")});
    ASSERT_EQ(byHour.size(), 24);
    EXPECT_EQ(byHour[3], 25);
    EXPECT_EQ(byHour[7], 4.5);
    EXPECT_EQ(byHour[0], 0); // unreadable hours count as hour 0, the later entry winning
    EXPECT_EQ(std::accumulate(byHour.begin(), byHour.end(), 0.0), 29.5);
    EXPECT_EQ(barHeight(0, 0), 2);
    EXPECT_EQ(barHeight(50, 100), 51);
    EXPECT_EQ(barHeight(100, 100), 100);
    EXPECT_EQ(barHeight(0, 100), 2);

    // Average with no invoices is 0; an empty map for today takes this device's figures.
    const TodayFigures local{3, 90.0, 11.74};
    const DashFigures none = dashboardFigures({{"sales", 50}, {"count", 0}}, "today", local);
    EXPECT_EQ(none.average, 0);
    EXPECT_EQ(none.sales, 50);
    const DashFigures device = dashboardFigures({}, "today", local);
    EXPECT_EQ(device.count, 3);
    EXPECT_EQ(device.sales, 90);
    EXPECT_EQ(device.average, 30);
    EXPECT_EQ(dashboardFigures({}, "week", local).count, 0);
    EXPECT_EQ(dashboardFigures({{"sales", "12.5"}, {"count", "2"}, {"vat", true}}, "month", local).average, 6.25);

    EXPECT_EQ(dashboardGreeting(utc("2026-12-15T08:59:00Z"), u"ريم"_s), u"صباح الخير، ريم"_s);
    EXPECT_EQ(dashboardGreeting(utc("2026-12-15T09:00:00Z"), u"ريم"_s), u"مساء الخير، ريم"_s);
    EXPECT_EQ(dashboardGreeting(utc("2026-12-15T09:00:00Z"), std::nullopt), u"مساء الخير"_s);
    EXPECT_EQ(dashboardGreeting(utc("2026-12-15T21:00:00Z"), u"  "_s), u"صباح الخير"_s);
}

TEST(DashboardCards, BarsPaymentsAndBestSellers)
{
    QWidget host;
    host.setLayoutDirection(Qt::RightToLeft);
    auto *zero = new HoursChart(hourSlots({}), &host);
    zero->resize(480, 138);
    for (int h = 0; h < 24; ++h) {
        EXPECT_EQ(zero->barRect(h).height(), 2) << h;
        EXPECT_NE(zero->barColor(h), HoursChart::highlightColor()) << h;
    }
    auto *shared = new HoursChart(hourSlots({entry(2, 40), entry(9, 40), entry(13, 10)}), &host);
    shared->resize(480, 138);
    for (int h = 0; h < 24; ++h)
        EXPECT_EQ(shared->barColor(h) == HoursChart::highlightColor(), h == 2 || h == 9) << h;
    EXPECT_EQ(shared->barRect(2).height(), 100);
    EXPECT_EQ(shared->barRect(13).height(), 2 + int(10 * 98.0 / 40));
    // Hour 0 stands at the left in a right-to-left interface too.
    EXPECT_LT(shared->barRect(0).left(), shared->barRect(23).left());
    EXPECT_LT(shared->barRect(2).left(), shared->barRect(9).left());
    EXPECT_EQ(shared->tooltipOf(9), u"9:00 — 40.00"_s);

    const PaymentsCard zeros({{{"method", "cash"}, {"count", 2}, {"total", 0}}, {{"method", "bitcoin"}, {"count", "1"}, {"total", "0"}}});
    EXPECT_EQ(PaymentsCard::shares(zeros.rows()), (QList<double>{0, 0}));
    EXPECT_EQ(PaymentsCard::rowLabel(zeros.rows()[1]), u"bitcoin (1)"_s);
    EXPECT_EQ(PaymentsCard::rowLabel(zeros.rows()[0]), paymentMethodLabel(PaymentMethod::cash) + u" (2)"_s);
    EXPECT_EQ(PaymentsCard::shares({{{"total", 30}}, {{"total", "10"}}}), (QList<double>{0.75, 0.25}));
    EXPECT_EQ(TopCard::detailOf({{"qty", 3}, {"total", 27}}), u"3 × • 27.00"_s);
    EXPECT_EQ(TopCard::detailOf({{"qty", "1.5"}, {"total", "x"}}), u"1.5 × • 0.00"_s);
    const PaymentsCard empty({});
    EXPECT_NE(empty.findChild<QLabel *>("emptyNote"), nullptr);
    EXPECT_EQ(empty.findChild<QLabel *>("emptyNote")->text(), u"لا توجد مبيعات بعد"_s);
}

using DashboardTest = DashboardCase;

TEST_F(DashboardTest, FiguresMatchTheSalesMadeAndTheBackOffice)
{
    const QStringList menu = names();
    ASSERT_GE(menu.size(), 2);
    const Sale a = sell({{menu[0], 2}, {menu[1], 1}}, PaymentMethod::cash);
    const Sale b = sell({{menu[0], 1}}, PaymentMethod::card);
    const Sale c = sell({{menu[1], 3}}, PaymentMethod::cash);
    for (const Sale &s : {a, b, c})
        ASSERT_EQ(s.status(), SaleStatus::synced);
    const double total = numberOf(a.value("total")) + numberOf(b.value("total")) + numberOf(c.value("total"));
    const double vat = numberOf(a.value("tax_amount")) + numberOf(b.value("tax_amount")) + numberOf(c.value("tax_amount"));

    DashboardScreen *s = open();
    EXPECT_EQ(tile(s, "salesTile"), money(total) + u" ⃁"_s);
    EXPECT_EQ(tile(s, "countTile"), u"3"_s);
    EXPECT_EQ(tile(s, "vatTile"), money(vat) + u" ⃁"_s);
    EXPECT_EQ(tile(s, "averageTile"), money(total / 3) + u" ⃁"_s);

    // The server's own figures, and the cards drawn from them.
    const QJsonObject m = *s->data();
    EXPECT_EQ(money(numberOf(m.value("sales"))), money(total));
    EXPECT_EQ(intOf(m.value("count")), 3);
    const QList<QJsonObject> pay = objectsOf(m.value("by_payment"));
    ASSERT_EQ(pay.size(), 2);
    EXPECT_EQ(pay[0].value("method").toString(), u"cash"_s);
    EXPECT_EQ(pay[0].value("count").toInt(), 2);
    EXPECT_EQ(money(numberOf(pay[0].value("total"))), money(numberOf(a.value("total")) + numberOf(c.value("total"))));
    const QList<QJsonObject> top = objectsOf(m.value("top"));
    ASSERT_EQ(top.size(), 2);
    EXPECT_EQ(top[0].value("name").toString(), menu[1]); // four sold against three
    EXPECT_EQ(top[0].value("qty").toDouble(), 4);
    auto *chart = s->findChild<HoursChart *>("hoursChart");
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(money(std::accumulate(chart->totals().begin(), chart->totals().end(), 0.0)), money(total));
    const int hour = ksa(Clock::now()).time().hour();
    EXPECT_GT(chart->totals()[hour], 0);
    EXPECT_EQ(s->findChild<PaymentsCard *>()->rows().size(), 2);
    EXPECT_EQ(s->findChild<TopCard *>()->rows().size(), 2);
    // No returns and no discounts: no returns card.
    EXPECT_EQ(s->findChild<ui::Card *>("returnsCard"), nullptr);

    // The copy of the range is stored with the time it was fetched.
    const auto copy = DashboardScreen::readCopy(services().store(), u"today"_s);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->figures, m);
    EXPECT_LE(std::abs(copy->fetchedAt.secsTo(Clock::now())), 120);

    // Yesterday: nothing sold, and still an hours card; the week: no hours card.
    s->setRange(u"yesterday"_s);
    ASSERT_TRUE(waitUntil([&] { return !s->loading() && s->data(); }));
    EXPECT_EQ(tile(s, "countTile"), u"0"_s);
    EXPECT_NE(s->findChild<HoursChart *>("hoursChart"), nullptr);
    s->setRange(u"week"_s);
    ASSERT_TRUE(waitUntil([&] { return !s->loading() && s->data(); }));
    EXPECT_EQ(tile(s, "countTile"), u"3"_s);
    EXPECT_EQ(s->findChild<HoursChart *>("hoursChart"), nullptr);
    EXPECT_EQ(s->rangeRow()->selected(), u"week"_s);
    screenshot("dashboard_week_light");
}

TEST_F(DashboardTest, OfflineFallsBackToTheCopyOrThisDevicesSales)
{
    // An empty answer for today: this device's own sales.
    const QStringList menu = names();
    sell({{menu[0], 1}}, PaymentMethod::cash);
    app.bo.fault({{"path", "/rest/v1/rpc/app_dashboard"}, {"kind", "status"}, {"status", 200}, {"text", "{}"}});
    DashboardScreen *s = open();
    EXPECT_TRUE(s->data()->isEmpty());
    EXPECT_EQ(tile(s, "countTile"), u"1"_s);
    EXPECT_EQ(note(s), QString());

    // A copy of the week from the server, then the server gone: the copy with the range's note.
    s->setRange(u"week"_s);
    ASSERT_TRUE(waitUntil([&] { return !s->loading() && s->data() && !s->data()->isEmpty(); }));
    const QJsonObject week = *s->data();
    goOffline();
    runTask(s->load());
    EXPECT_EQ(*s->data(), week);
    EXPECT_EQ(note(s), u"بدون إنترنت — آخر أرقام محفوظة"_s);

    // Today offline with a copy from today: its figures under the note of the range.
    QJsonObject today{{"sales", 77}, {"count", 7}, {"vat", 10}};
    ASSERT_TRUE(runTask(services().store().write(DashboardScreen::storeKey("today"), DashboardScreen::copyDocument(today, Clock::now()))));
    s->setRange(u"today"_s);
    ASSERT_TRUE(waitUntil([&] { return !s->loading() && s->data(); }));
    EXPECT_EQ(tile(s, "countTile"), u"7"_s);
    EXPECT_EQ(note(s), u"بدون إنترنت — الأرقام من فواتير هذا الجهاز"_s);
    EXPECT_FALSE(s->showsEarlierCopy());

    // A copy from an earlier business day says so and when it was taken, rather than passing as today's.
    const QDateTime taken = businessDayStart(Clock::now()).addSecs(-3600);
    ASSERT_TRUE(runTask(services().store().write(DashboardScreen::storeKey("today"), DashboardScreen::copyDocument(today, taken))));
    runTask(s->load());
    EXPECT_TRUE(s->showsEarlierCopy());
    EXPECT_EQ(note(s), DashboardScreen::earlierCopyNote(taken, true));
    EXPECT_TRUE(note(s).contains(dateTimeKsa(taken)));
    EXPECT_NE(note(s), u"بدون إنترنت — الأرقام من فواتير هذا الجهاز"_s);

    // No copy at all (or one that cannot be dated): today shows the device's own figures.
    ASSERT_TRUE(runTask(services().store().write(DashboardScreen::storeKey("today"), QJsonObject{{"sales", 5}})));
    runTask(s->load());
    EXPECT_FALSE(s->data().has_value());
    EXPECT_EQ(tile(s, "countTile"), u"1"_s);
    EXPECT_EQ(note(s), u"بدون إنترنت — الأرقام من فواتير هذا الجهاز"_s);
    screenshot("dashboard_offline_light");
}

TEST_F(DashboardTest, PillsFollowTheOperatorsSections)
{
    DashboardScreen *s = open();
    auto pillsOf = [&] {
        QStringList out;
        for (const StatusRow::Pill &p : s->findChild<StatusRow *>("statusRow")->shown())
            out << p.section + u":"_s + p.text;
        return out;
    };
    // The demo's stock: some tracked products at or below their alert level count as short.
    int shortItems = 0;
    for (const Product &p : catalog().products())
        shortItems += p.isActive && p.trackInventory && p.stockQuantity <= p.minStockAlert;
    const QString stock = shortItems ? QString::number(shortItems) + u" صنف ناقص"_s : u"المخزون سليم"_s;
    EXPECT_EQ(pillsOf(), (QStringList{u"zatca:الفوترة: المرحلة الأولى"_s, u"orders:كل الفواتير مرفوعة"_s,
                                      u"inventory:"_s + stock}));
    // A tap opens the section.
    auto *pill = s->findChild<ui::Card *>("pill_inventory");
    ASSERT_NE(pill, nullptr);
    QTest::mouseClick(pill, Qt::LeftButton);
    EXPECT_EQ(ui::ShellNav::currentOf(shell), u"inventory"_s);
    ui::ShellNav::go(shell, u"dashboard"_s);

    // A cashier opens the orders but neither e-invoicing nor the stock.
    const QJsonObject cashier = app.bo.demoEmployee(u"cashier"_s);
    services().session().lock();
    ASSERT_EQ(runTask(services().session().unlock(cashier.value("pin").toString())), ActionResult());
    QCoreApplication::processEvents();
    auto *row = new StatusRow(services(), shell);
    QStringList shown;
    for (const StatusRow::Pill &p : row->shown())
        shown << p.section;
    EXPECT_EQ(shown, (QStringList{u"orders"_s}));

    // With the catalogue's e-invoicing linked and pending documents, and sales queued.
    app.bo.fault({{"path", "/rest/v1/rpc/app_submit_sale"}, {"kind", "status"}, {"status", 503}, {"count", 50}});
    sell({{names()[0], 1}}, PaymentMethod::cash);
    const QList<StatusRow::Pill> all = StatusRow::pills(services());
    EXPECT_EQ(all[1].text, u"1 بانتظار الرفع"_s);
    EXPECT_EQ(all[1].color, tone::amber);
}

// The page is built again once for a burst of notices, not at all while another section is shown, and once
// as the dashboard is shown again.
TEST_F(DashboardTest, RebuildsOncePerBurstAndOnlyWhileShown)
{
    DashboardScreen *s = open();
    auto *viewport = s->findChild<QScrollArea *>("dashboardScroll")->viewport();
    struct PageCount : QObject {
        int pages = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::ChildAdded && static_cast<QChildEvent *>(e)->child()->objectName() == "dashboardPage")
                ++pages;
            return false;
        }
    } built;
    viewport->installEventFilter(&built);
    QString id;
    for (const Product &p : catalog().products())
        if (p.trackInventory)
            id = p.id;
    ASSERT_FALSE(id.isEmpty());
    qint64 taken = 0;
    const auto burst = [&] {
        for (int i = 0; i < 3; ++i)
            catalog().setUncountedStock({{id, ++taken}});
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };
    burst();
    EXPECT_EQ(built.pages, 1);

    ui::ShellNav::go(shell, u"pos"_s);
    QCoreApplication::processEvents();
    burst();
    burst();
    EXPECT_EQ(built.pages, 1);
    ui::ShellNav::go(shell, u"dashboard"_s);
    EXPECT_EQ(built.pages, 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(built.pages, 2);
    viewport->removeEventFilter(&built);
}

// The figure tiles stand four in a row on a wide page and two on a narrow one, after every change of the
// window's width: shown, and while another section is shown.
TEST_F(DashboardTest, TilesFollowTheWidthTheWindowIsGiven)
{
    DashboardScreen *s = open();
    QWidget *viewport = s->findChild<QScrollArea *>("dashboardScroll")->viewport();
    const auto fourInRow = [&] {
        const QWidget *sales = s->findChild<ui::StatTile *>("salesTile");
        const QWidget *average = s->findChild<ui::StatTile *>("averageTile");
        return sales && average && sales->mapTo(s, QPoint()).y() == average->mapTo(s, QPoint()).y();
    };
    // The page is laid out for its width less its margins; four tiles need 900 of it.
    const auto wide = [&] { return viewport->width() - 32 >= 900; };
    const auto resizeTo = [&](int width) {
        window.resize(width, 820);
        shell->resize(window.size());
    };
    ASSERT_TRUE(wide());
    EXPECT_TRUE(fourInRow());
    resizeTo(1000);
    ASSERT_TRUE(waitUntil([&] { return !wide(); }));
    EXPECT_TRUE(waitUntil([&] { return !fourInRow(); }));
    resizeTo(1366);
    ASSERT_TRUE(waitUntil(wide));
    EXPECT_TRUE(waitUntil(fourInRow));

    const auto resizeWhileAway = [&](int width) {
        ui::ShellNav::go(shell, u"pos"_s);
        QCoreApplication::processEvents();
        resizeTo(width);
        ui::ShellNav::go(shell, u"dashboard"_s);
    };
    resizeWhileAway(1000);
    ASSERT_TRUE(waitUntil([&] { return !wide(); }));
    EXPECT_TRUE(waitUntil([&] { return !fourInRow(); }));
    resizeWhileAway(1366);
    ASSERT_TRUE(waitUntil(wide));
    EXPECT_TRUE(waitUntil(fourInRow));
}
