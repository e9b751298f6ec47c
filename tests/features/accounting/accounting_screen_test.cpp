// The accounting screen against the development back office: periods, the report cache with its offline
// copies, the VAT return, income statement and trial balance from purchases and expenses, and the PDF.
#include "features/back_office_case.h"
#include "app/app_services.h"
#include "core/api.h"
#include "core/format.h"
#include "core/store.h"
#include "features/accounting/accounting_screen.h"
#include "features/accounting/income_view.h"
#include "features/accounting/report_cache.h"
#include "features/accounting/trial_view.h"
#include "features/accounting/vat_lines.h"
#include "features/accounting/vat_return_pdf.h"
#include "features/accounting/vat_return_view.h"
#include "support/app_harness.h"
#include "support/run_task.h"
#include "support/ink.h"
#include "support/screenshot.h"
#include "core/clock.h"
#include "ui/calendar.h"
#include "ui/empty_state.h"
#include "ui/modal_dialog.h"
#include "ui/stat_tile.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QRegularExpression>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QProcess>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using testing_support::runTask;
using testing_support::waitUntil;


// The list starts with the quarter that holds today and steps back across year ends. 30 June is
// the last day of its quarter and must still count as Q2, not Q3.
TEST(AccountingPeriods, SixQuartersNewestFirst)
{
    struct Case {
        QDate today;
        QStringList keys;
    };
    for (const Case &c : std::vector<Case>{
             {QDate(2027, 1, 15), {"2027-Q1", "2026-Q4", "2026-Q3", "2026-Q2", "2026-Q1", "2025-Q4"}},
             {QDate(2026, 11, 10), {"2026-Q4", "2026-Q3", "2026-Q2", "2026-Q1", "2025-Q4", "2025-Q3"}},
             {QDate(2026, 6, 30), {"2026-Q2", "2026-Q1", "2025-Q4", "2025-Q3", "2025-Q2", "2025-Q1"}}}) {
        QStringList keys;
        for (const Period &p : quarters(c.today))
            keys << p.key;
        EXPECT_EQ(keys, c.keys) << c.today.toString().toStdString();
    }
    // For a day in January the second entry is the last quarter of the year before. Its report key
    // joins the report's name with both dates, so each report and range gets its own stored copy.
    const Period q = quarters(QDate(2027, 1, 15)).at(1);
    EXPECT_EQ(q.start, QDate(2026, 10, 1));
    EXPECT_EQ(q.end, QDate(2026, 12, 31));
    EXPECT_EQ(q.label, u"الربع الرابع 2026"_s);
    EXPECT_EQ(q.reportKey("vat"), "vat_2026-10-01_2026-12-31");
    EXPECT_EQ(quarters(QDate(2026, 2, 1)).at(0).end, QDate(2026, 3, 31));
    EXPECT_EQ(Period::custom(QDate(2026, 1, 5), QDate(2026, 2, 1)).label, u"\u20662026-01-05\u2069 ← \u20662026-02-01\u2069"_s);
}

TEST(AccountingVat, LinesAndNotes)
{
    // The expected lines follow from these figures. Standard sales VAT is 150 - 15 = 135. Imports
    // are taken out of purchases to get their own line: 400 - 100 = 300 net, and 60 - 15 - 3 = 42
    // VAT after the reversal. The zero-rated 50 is a text and must still enter the sales total,
    // 1000 + 50 = 1050.
    const QJsonObject m{{"sales_standard", 1000}, {"returns_standard", 100}, {"sales_vat", 150}, {"returns_vat", 15},
                        {"sales_zero_rated", "50"}, {"output_vat", 135}, {"purchases_net", 400}, {"purchases_vat", 60},
                        {"imports_net", 100}, {"imports_vat", 15}, {"input_reversal_net", 20}, {"input_reversal_vat", 3},
                        {"input_vat", 57}, {"input_reversal_count", 1}};
    const auto lines = vatLines(m);
    ASSERT_EQ(lines.size(), 12);
    EXPECT_DOUBLE_EQ(lines[0].adjustments, -100);
    EXPECT_DOUBLE_EQ(lines[0].vat, 135);
    EXPECT_DOUBLE_EQ(lines[2].amount, 50);
    EXPECT_EQ(money(lines[2].adjustments), "0.00"); // no returns: no minus sign
    EXPECT_DOUBLE_EQ(lines[5].amount, 1050);
    EXPECT_TRUE(lines[5].isTotal);
    EXPECT_DOUBLE_EQ(lines[6].amount, 300);
    EXPECT_DOUBLE_EQ(lines[6].adjustments, -20);
    EXPECT_DOUBLE_EQ(lines[6].vat, 42);
    EXPECT_DOUBLE_EQ(lines[7].vat, 15);
    EXPECT_DOUBLE_EQ(lines[11].vat, 57); // the server's figure, not a sum
    EXPECT_EQ(VatReturnView::adjustmentsNote(m),
              u"تعديلات قاعدة 12 شهر: عكس 3.00 لـ 1 فاتورة غير مدفوعة، واسترداد 0.00 لـ 0 فاتورة دُفعت."_s);
    EXPECT_TRUE(VatReturnView::adjustmentsNote({}).isEmpty());
    EXPECT_TRUE(VatReturnView::outOfScopeNote({{"sales_out_of_scope", 0}}).isEmpty());
    EXPECT_EQ(VatReturnView::outOfScopeNote({{"sales_out_of_scope", 12}}), u"مبيعات خارج نطاق الضريبة (12.00) لا تُدرج في الإقرار."_s);
    // A difference of 0.009 still balances, a whole 0.01 does not. In doubles 10.01 - 10 comes out
    // slightly below 0.01, so a bare "less than 0.01" on the difference would accept it.
    EXPECT_TRUE(TrialView::balanced(10.009, 10));
    EXPECT_FALSE(TrialView::balanced(10.01, 10));
}

TEST(AccountingPdf, OpensAsOneA4Page)
{
    VatReturnPrint doc{Period::custom(QDate(2026, 10, 1), QDate(2026, 12, 31)), vatLines({}), {{"sales_count", 3}},
                       -250.5, {}};
    doc.seller.name = u"مقهى التجربة"_s;
    doc.seller.vatNumber = "300000000000003";
    const QByteArray pdf = vatReturnPdf(doc);
    ASSERT_TRUE(pdf.startsWith("%PDF"));
    EXPECT_TRUE(pdf.contains("Cairo"));
    QTemporaryDir dir;
    QFile f(dir.filePath("vat.pdf"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(pdf);
    // Closing flushes the bytes to disk, which has to happen before another process reads the
    // file.
    f.close();
    QProcess info;
    // pdfinfo and pdftoppm come from poppler and must be on the path: a tool that cannot start
    // makes waitForFinished return false, and the test fails there.
    info.start("pdfinfo", {f.fileName()});
    ASSERT_TRUE(info.waitForFinished(20000));
    const QString text = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QRegularExpression("Pages:\\s+1"))) << text.toStdString();
    // A4 in points is 595.28 x 841.89; the second form accepts the size rounded to whole points.
    EXPECT_TRUE(text.contains("595.28 x 841.89") || text.contains("595 x 842")) << text.toStdString();
    QProcess render;
    // At 60 dots per inch an A4 page is about 496 by 702 pixels, enough to look for ink. With
    // -singlefile the output is page.png, without a page number in its name.
    render.start("pdftoppm", {"-png", "-r", "60", "-singlefile", f.fileName(), dir.filePath("page")});
    ASSERT_TRUE(render.waitForFinished(20000));
    EXPECT_EQ(render.exitCode(), 0) << render.readAllStandardError().toStdString();
    QImage page(dir.filePath("page.png"));
    ASSERT_FALSE(page.isNull());
    QDir().mkpath(TARVO_TEST_ARTIFACTS);
    page.save(QStringLiteral(TARVO_TEST_ARTIFACTS "/vat_return_pdf.png"));
    // Something is drawn: not a blank page.
    int dark = 0;
    for (int y = 0; y < page.height(); y += 2)
        for (int x = 0; x < page.width(); x += 2)
            dark += qGray(page.pixel(x, y)) < 128;
    EXPECT_GT(dark, 200);
}

namespace {
// What a poppler tool prints for a file.
QString popplerOut(const QString &tool, const QStringList &args)
{
    // Exit codes are not looked at, and a tool that did not start gives an empty text. Two empty
    // texts compare equal, so the caller checks one output for known content before it compares.
    QProcess p;
    p.start(tool, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}
} // namespace

TEST(AccountingPdf, PrintedPageIsTheSavedA4Page)
{
    // No print server: the dialog offers printing to a file only.
    QTemporaryDir dir;
    qputenv("CUPS_SERVER", dir.filePath("no-cups.sock").toUtf8());
    VatReturnPrint doc{Period::custom(QDate(2026, 10, 1), QDate(2026, 12, 31)), vatLines({{"sales_standard", 1000}}),
                       {{"sales_count", 3}}, 150, {}};
    doc.seller.name = u"مقهى التجربة"_s;
    doc.seller.vatNumber = "300000000000003";
    const QString saved = dir.filePath("saved.pdf");
    QFile f(saved);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(vatReturnPdf(doc));
    f.close();

    const QString printed = dir.filePath("printed.pdf");
    // The call is queued before runTask because the print dialog blocks the code that opens it.
    // Once the event loop runs, this function waits for the dialog to become the active modal
    // widget, fills in the file name and accepts it. Run directly, it would wait for a dialog that
    // nothing has opened yet.
    QMetaObject::invokeMethod(qApp, [&] {
        QPrintDialog *dialog = nullptr;
        waitUntil([&] { return (dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget())) != nullptr; });
        if (!dialog)
            return;
        if (auto *name = dialog->findChild<QLineEdit *>(u"filename"_s))
            name->setText(printed);
        dialog->accept();
    }, Qt::QueuedConnection);
    runTask(printVatReturn(doc, nullptr));
    ASSERT_TRUE(QFile::exists(printed));

    // Picks one value out of pdfinfo's "name: value" lines. The colon is part of the match, so a
    // name that merely begins like another is not taken for it.
    const auto field = [](const QString &path, const QString &name) {
        for (const QString &line : popplerOut("pdfinfo", {path}).split('\n'))
            if (line.startsWith(name + ':'))
                return line.mid(name.size() + 1).trimmed();
        return QString();
    };
    EXPECT_EQ(field(printed, "Pages"), "1");
    EXPECT_EQ(field(printed, "Page size"), field(saved, "Page size"));
    // simplified folds each run of whitespace into one space, so differences in line breaks and
    // spacing do not count, just the words and their order.
    const QString savedText = popplerOut("pdftotext", {saved, "-"}).simplified();
    EXPECT_TRUE(savedText.contains("300000000000003") && savedText.contains("1,000.00")) << savedText.toStdString();
    EXPECT_EQ(popplerOut("pdftotext", {printed, "-"}).simplified(), savedText);
}

namespace {
// Adds blocking calls to the development back office. Rows go in through its API and the reports
// come back computed by it, so the figures checked are the server's, not those of a stub.
class AccountingTest : public BackOfficeScreenCase {
protected:
    AccountingTest() : BackOfficeScreenCase(Host::ownScreen) {}
    // runTask drives the coroutine to its end, and an error answer surfaces here as an
    // ApiException.
    QJsonObject rpc(const char *name, const Period &p)
    {
        QJsonObject params{{"p_from", isoDate(p.start)}, {"p_to", isoDate(p.end)}};
        return objectOf(runTask(app.services().api().rpc(QString::fromLatin1(name), params)));
    }
    void insert(const char *table, const QJsonObject &row)
    {
        runTask(app.services().api().insert(QString::fromLatin1(table), row));
    }
};
// The text friendlyError makes of what `step` throws; empty when it throws nothing.
QString failureText(const std::function<void()> &step)
{
    // An empty result means that nothing was thrown. isArabicText rejects an empty text, so a
    // failure that did not happen is noticed as well.
    try {
        step();
    } catch (...) {
        return friendlyError(std::current_exception());
    }
    return {};
}

// Arabic words, and no Latin letter among them.
bool isArabicText(const QString &text)
{
    // One Latin letter is enough to refuse the text. Digits and punctuation are ignored, so "500"
    // alone is refused too, for want of an Arabic letter.
    bool arabic = false;
    for (const QChar ch : text) {
        if ((ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z'))
            return false;
        arabic = arabic || (ch.unicode() >= 0x0600 && ch.unicode() <= 0x06FF);
    }
    return arabic;
}

} // namespace

TEST_F(AccountingTest, CacheFallsBackOnlyWithoutAServer)
{
    const QString key = u"vat_2026-01-01_2026-03-31"_s;
    // load reads these two by reference, so one loader plays a dead server, a failing one and a
    // good one. A coroutine lambda keeps its captures in the lambda object, which is why load is a
    // named variable that outlives each run.
    int status = 0;
    bool fail = true;
    auto load = [&]() -> QCoro::Task<QJsonValue> {
        if (fail)
            throw ApiException(status, u"x"_s, {});
        co_return QJsonValue(QJsonObject{{"output_vat", 7}});
    };
    // No copy yet and no server: the failure passes through.
    status = 503;
    EXPECT_THROW(runTask(cachedReport(app.services().store(), key, load)), ApiException);
    fail = false;
    // The first good answer is also what fills the store, under "acc_" and the key; the offline
    // reads below depend on it.
    EXPECT_EQ(runTask(cachedReport(app.services().store(), key, load)).value("output_vat").toInt(), 7);
    ASSERT_TRUE(app.services().store().readMap("acc_" + key));
    EXPECT_FALSE(app.services().store().readMap("acc_" + key)->contains("_offline"));
    fail = true;
    // These four statuses are answered from the stored copy, with _offline added to what is
    // returned. A 500 further down is thrown although the copy exists, so a fault inside the
    // server is not hidden behind old figures.
    for (int s : {0, 502, 503, 504}) {
        status = s;
        const QJsonObject copy = runTask(cachedReport(app.services().store(), key, load));
        EXPECT_TRUE(copy.value("_offline").toBool()) << s;
        EXPECT_EQ(copy.value("output_vat").toInt(), 7) << s;
    }
    status = 500;
    EXPECT_THROW(runTask(cachedReport(app.services().store(), key, load)), ApiException);
    // A stored copy never gains the marker.
    EXPECT_FALSE(app.services().store().readMap("acc_" + key)->contains("_offline"));

    // An answer that is not an object is a failure; the good copy stays and is still there offline. What the
    // report view shows of it (friendlyError) is Arabic.
    fail = false;
    for (const QJsonValue &odd : {QJsonValue(QJsonArray{QJsonObject{{"output_vat", 1}}}), QJsonValue(u"ok"_s),
                                  QJsonValue(QJsonValue::Null)}) {
        auto oddLoad = [odd]() -> QCoro::Task<QJsonValue> { co_return odd; };
        const QString shown = failureText([&] { runTask(cachedReport(app.services().store(), key, oddLoad)); });
        EXPECT_TRUE(isArabicText(shown)) << shown.toStdString();
        // The array holds an object with output_vat 1, yet the stored value stays 7: the answer's
        // shape is checked before anything is written.
        EXPECT_EQ(app.services().store().readMap("acc_" + key)->value("output_vat").toInt(), 7);
    }
    fail = true;
    status = 0;
    EXPECT_EQ(runTask(cachedReport(app.services().store(), key, load)).value("output_vat").toInt(), 7);
}

// A copy the store refuses to keep is a failure worded in Arabic, not passed on as the store's own words.
TEST_F(AccountingTest, RefusedCopyIsAnArabicFailure)
{
    const QString key = u"inc_2026-04-01_2026-06-30"_s;
    // A folder where the document's file goes: no write of it can land.
    ASSERT_TRUE(QDir().mkpath(app.services().store().dir() + u"/acc_"_s + key + u".json/held"_s));
    // The load itself succeeds, so the failure can come from storing the answer and from nothing
    // else.
    auto load = []() -> QCoro::Task<QJsonValue> { co_return QJsonValue(QJsonObject{{"revenue", 5}}); };
    const QString shown = failureText([&] { runTask(cachedReport(app.services().store(), key, load)); });
    EXPECT_TRUE(isArabicText(shown)) << shown.toStdString();
}

TEST_F(AccountingTest, ReportsFromPurchasesAndExpenses)
{
    const Period q = Period::custom(QDate(2026, 10, 1), QDate(2026, 12, 31));
    // A is an ordinary deductible purchase of the quarter, B an import because of its customs
    // kind, and C a purchase whose VAT may not be deducted. Each is booked to a different account,
    // which decides where it lands in the income statement.
    insert("purchase_invoices", {{"supplier_name", "A"}, {"invoice_number", "1"}, {"invoice_date", "2026-10-05"},
                                 {"claim_date", "2026-10-06"}, {"net_amount", 100}, {"vat_amount", 15},
                                 {"deductible", true}, {"paid", true}, {"expense_account", "5100"}});
    insert("purchase_invoices", {{"supplier_name", "B"}, {"invoice_number", "2"}, {"invoice_date", "2026-11-01"},
                                 {"claim_date", "2026-11-01"}, {"net_amount", 200}, {"vat_amount", 30},
                                 {"invoice_kind", "customs"}, {"deductible", true}, {"paid", true}, {"expense_account", "1300"}});
    insert("purchase_invoices", {{"supplier_name", "C"}, {"invoice_number", "3"}, {"invoice_date", "2026-11-02"},
                                 {"claim_date", "2026-11-02"}, {"net_amount", 50}, {"vat_amount", 7.5},
                                 {"deductible", false}, {"paid", true}, {"expense_account", "5200"}});
    // Unpaid and due 12 months before the quarter: its VAT is reversed now.
    insert("purchase_invoices", {{"supplier_name", "D"}, {"invoice_number", "4"}, {"invoice_date", "2025-10-01"},
                                 {"claim_date", "2025-10-01"}, {"net_amount", 40}, {"vat_amount", 6},
                                 {"deductible", true}, {"paid", false}, {"due_date", "2025-11-15"}, {"expense_account", "5100"}});
    // Outside the quarter.
    insert("purchase_invoices", {{"supplier_name", "E"}, {"invoice_number", "5"}, {"invoice_date", "2026-09-30"},
                                 {"claim_date", "2026-09-30"}, {"net_amount", 1000}, {"vat_amount", 150}, {"paid", true}});

    // Net purchases are A and B, 100 + 200 = 300, with VAT 15 + 30 = 45; C stays out of both sums
    // but is in the count of 3. Taking off the 6 reversed for D leaves 45 - 6 = 39. There are no
    // sales, so the net due is 0 - 39 = -39.
    const QJsonObject vat = rpc("vat_return", q);
    EXPECT_DOUBLE_EQ(vat.value("purchases_net").toDouble(), 300);
    EXPECT_DOUBLE_EQ(vat.value("purchases_vat").toDouble(), 45);
    EXPECT_DOUBLE_EQ(vat.value("imports_vat").toDouble(), 30);
    EXPECT_DOUBLE_EQ(vat.value("input_reversal_vat").toDouble(), 6);
    EXPECT_EQ(vat.value("input_reversal_count").toInt(), 1);
    EXPECT_DOUBLE_EQ(vat.value("input_vat").toDouble(), 39);
    EXPECT_DOUBLE_EQ(vat.value("net_due").toDouble(), -39);
    EXPECT_EQ(vat.value("purchases_count").toInt(), 3);

    // C costs 50 + 7.5 = 57.5, since VAT that cannot be reclaimed is part of the expense. B,
    // booked to 1300, is in neither figure, so the result is -(100 + 57.5) = -157.5.
    const QJsonObject inc = rpc("income_statement", q);
    // Purchases booked to 5100 are the cost of goods; the non-deductible one to 5200 counts with its VAT.
    EXPECT_DOUBLE_EQ(inc.value("cogs").toDouble(), 100);
    EXPECT_DOUBLE_EQ(inc.value("expenses").toDouble(), 57.5);
    EXPECT_DOUBLE_EQ(inc.value("net_profit").toDouble(), -157.5);

    const QJsonObject tb = rpc("trial_balance", q);
    EXPECT_DOUBLE_EQ(tb.value("total_debit").toDouble(), tb.value("total_credit").toDouble());
    // Without accounts the two totals could agree by both being zero.
    EXPECT_FALSE(tb.value("accounts").toArray().isEmpty());

    // A malformed period is refused.
    QJsonObject bad{{"p_from", "2026-13-01"}, {"p_to", "2026-12-31"}};
    const QString name = u"vat_return"_s;
    EXPECT_THROW(runTask(app.services().api().rpc(name, bad)), ApiException);
}

// Walks one screen through online and offline use. The order matters: the purchase is inserted
// before setPeriod starts a load, and the VAT return is loaded once online so that a copy exists
// when the server stops. The screen is a child of the window and is deleted with it.
TEST_F(AccountingTest, ScreenShowsTheReportsAndTheStoredCopyOffline)
{
    QWidget window;
    window.resize(1366, 820);
    auto *screen = new AccountingScreen(app.services(), &window);
    screen->resize(window.size());
    window.show();
    const Period q = Period::custom(QDate(2026, 10, 1), QDate(2026, 12, 31));
    insert("purchase_invoices", {{"supplier_name", "A"}, {"invoice_number", "1"}, {"invoice_date", "2026-10-05"},
                                 {"claim_date", "2026-10-06"}, {"net_amount", 100}, {"vat_amount", 15},
                                 {"paid", true}, {"supplier_vat", "300000000000003"}});
    screen->setPeriod(q);
    // The dates are those of the fourth quarter, yet a custom period selects no entry in the box.
    // The placeholder shows the range instead.
    EXPECT_EQ(screen->periodBox()->currentIndex(), -1);
    EXPECT_EQ(screen->periodBox()->placeholderText(), u"\u20662026-10-01\u2069 ← \u20662026-12-31\u2069"_s);
    // A tab may have no view yet, so the pointer is tested before the view is asked whether it is
    // still loading.
    auto loaded = [&](int tab) {
        return waitUntil([&] { return screen->report(tab)->view() && !screen->report(tab)->view()->loading(); });
    };
    ASSERT_TRUE(loaded(0));
    auto *net = screen->report(0)->findChild<ui::StatTile *>("netTile");
    ASSERT_NE(net, nullptr);
    // With no sales, the 15 of input VAT makes the net -15; the tile shows the amount without its
    // sign. The row leaves out "deductible" and is counted as deductible.
    EXPECT_EQ(net->value(), u"15.00 ⃁"_s);
    EXPECT_NE(net->findChild<QLabel *>(), nullptr);
    EXPECT_EQ(screen->report(0)->findChild<QLabel *>("vatLine12")->text(), "15.00");
    // Each line's label starts right after its number, at the start side, with no gap across the column.
    QCoreApplication::processEvents();
    for (int line : {1, 7, 12}) {
        auto *number = screen->report(0)->findChild<QLabel *>(u"vatNumber%1"_s.arg(line));
        auto *label = screen->report(0)->findChild<QLabel *>(u"vatLabel%1"_s.arg(line));
        ASSERT_TRUE(number && label) << line;
        // Both rectangles are in window coordinates. The layout runs right to left, so the label's
        // ink has to end left of the number's, at most 12 pixels from the number's edge.
        const QRect numberInk = testing_support::inkRect(number, &window);
        const QRect labelInk = testing_support::inkRect(label, &window);
        ASSERT_FALSE(numberInk.isEmpty() || labelInk.isEmpty()) << line;
        EXPECT_LT(labelInk.right(), numberInk.left()) << line;
        EXPECT_LE(number->mapTo(&window, QPoint(0, 0)).x() - labelInk.right(), 12) << line;
    }
    testing_support::saveScreenshots(&window, "accounting_vat_return");

    screen->tabs()->setCurrentIndex(1);
    ASSERT_TRUE(loaded(1));
    // The purchase names no expense account and still counts as cost of goods. With no revenue the
    // result is negative, which turns the label into a net loss.
    EXPECT_EQ(screen->report(1)->findChild<QLabel *>("cogs")->text(), u"-100.00 ⃁"_s);
    EXPECT_EQ(screen->report(1)->findChild<QLabel *>("netLabel")->text(), u"صافي الخسارة"_s);
    testing_support::saveScreenshots(&window, "accounting_income");
    screen->tabs()->setCurrentIndex(2);
    ASSERT_TRUE(loaded(2));
    EXPECT_EQ(screen->report(2)->findChild<QLabel *>("verdict")->text(), u"الميزان متوازن"_s);
    testing_support::saveScreenshots(&window, "accounting_trial");

    // Choosing the same period keeps the views; another end makes new ones.
    ReportView *before = screen->report(0);
    screen->setPeriod(q);
    EXPECT_EQ(screen->report(0), before);

    // Without the server the stored copy of the same period shows, marked; another period fails.
    app.bo.stop();
    // Ending one day earlier gives another report key, for which nothing was ever stored. The load
    // fails and an empty state takes the place of the figures.
    screen->setPeriod(Period::custom(QDate(2026, 10, 1), QDate(2026, 12, 30)));
    ASSERT_TRUE(loaded(0));
    EXPECT_NE(screen->report(0)->findChild<ui::EmptyState *>(), nullptr);
    screen->setPeriod(q);
    ASSERT_TRUE(loaded(0));
    EXPECT_NE(screen->report(0)->findChild<QLabel *>("offlineNote"), nullptr);
    // The trial balance finishes loading too, but carries no offline note, unlike the VAT return.
    ASSERT_TRUE(loaded(2));
    EXPECT_EQ(screen->report(2)->findChild<QLabel *>("offlineNote"), nullptr);
    app.bo.start();
}

TEST_F(AccountingTest, CustomRangePicksFromAndTo)
{
    QWidget window;
    window.resize(1366, 820);
    auto *screen = new AccountingScreen(app.services(), &window);
    screen->resize(window.size());
    window.show();
    const QDate today = Clock::now().toLocalTime().date();
    // The end is 40 days past today, so the picker opens with an end it cannot offer and has to
    // bring it back to today.
    screen->setPeriod(Period::custom(QDate(2026, 1, 5), today.addDays(40)));

    // custom opens the dialog and stays suspended until it is answered, so the task is held here
    // while the steps below work the dialog. It is awaited after the OK click; waiting for it at
    // once would block with nobody to press the button.
    auto picking = screen->custom();
    ui::ModalDialog *d = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (d = window.findChild<ui::ModalDialog *>(u"rangePicker"_s)) && d->isVisible(); }));
    auto *from = d->findChild<ui::Calendar *>(u"rangeFrom"_s);
    auto *to = d->findChild<ui::Calendar *>(u"rangeTo"_s);
    ASSERT_TRUE(from && to);
    // Each calendar under its name, the start on the reading start (the right).
    auto *fromLabel = d->findChild<QLabel *>(u"rangeFromLabel"_s);
    auto *toLabel = d->findChild<QLabel *>(u"rangeToLabel"_s);
    ASSERT_TRUE(fromLabel && toLabel);
    EXPECT_EQ(fromLabel->text(), u"من"_s);
    EXPECT_EQ(toLabel->text(), u"إلى"_s);
    // Positions are mapped into the dialog, which makes widgets with different parents comparable.
    const auto placed = [d](QWidget *w) { return QRect(w->mapTo(d, QPoint(0, 0)), w->size()); };
    for (const auto &[label, calendar] : {std::pair<QWidget *, QWidget *>{fromLabel, from}, {toLabel, to}}) {
        EXPECT_LT(placed(label).bottom(), placed(calendar).top());
        EXPECT_GE(placed(label).center().x(), placed(calendar).left());
        EXPECT_LE(placed(label).center().x(), placed(calendar).right());
    }
    EXPECT_GT(placed(from).left(), placed(to).left());
    for (ui::Calendar *c : {from, to}) {
        EXPECT_EQ(c->minimumDate(), QDate(2018, 1, 1));
        EXPECT_EQ(c->maximumDate(), today);
    }
    EXPECT_EQ(from->selectedDate(), QDate(2026, 1, 5));
    EXPECT_EQ(to->selectedDate(), today); // the period's end lies after today
    testing_support::saveScreenshots(&window, u"accounting_range_picker"_s);

    // Both dates are chosen before the click, as the dialog hands over the range on OK. The
    // screen's period is read after runTask has let custom finish.
    from->setSelectedDate(QDate(2026, 2, 1));
    to->setSelectedDate(QDate(2026, 3, 15));
    d->findChild<QPushButton *>(u"rangeOk"_s)->click();
    runTask(std::move(picking));
    EXPECT_EQ(screen->period().key, u"custom"_s);
    EXPECT_EQ(screen->period().start, QDate(2026, 2, 1));
    EXPECT_EQ(screen->period().end, QDate(2026, 3, 15));
    EXPECT_EQ(screen->periodBox()->placeholderText(), u"\u20662026-02-01\u2069 ← \u20662026-03-15\u2069"_s);
}
