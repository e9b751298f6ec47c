// The purchases screen and form against the development back office: VAT defaults, checks, the row sent,
// duplicates, marking paid and the offline refusal.
#include "features/back_office_case.h"
#include "app/app_services.h"
#include "core/api.h"
#include "features/purchases/purchase_form.h"
#include "features/purchases/purchases_screen.h"
#include "services/connectivity_service.h"
#include "support/app_harness.h"
#include "support/ink.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "ui/busy_button.h"
#include "ui/empty_state.h"
#include "ui/labeled_field.h"
#include "ui/snack.h"
#include "ui/status_chip.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using testing_support::runTask;
using testing_support::waitUntil;

namespace {
// Each test starts on a PurchasesScreen whose list has finished loading. open() and fill() then
// bring the form to a known state, and results are read from three places: the form's row() before
// anything is sent, the screen's labels and snacks, and the stored rows through serverRows().
class PurchasesScreenTest : public BackOfficeScreenCase {
protected:
    PurchasesScreenTest() : BackOfficeScreenCase(Host::ownScreen) {}
    void SetUp() override
    {
        // The base goes first, since the next line takes its services and window.
        BackOfficeScreenCase::SetUp();
        screen = showOwn(new PurchasesScreen(app.services(), &window));
        waitForList();
    }
    void waitForList()
    {
        // view() is tested before loading() because it is called through that pointer. A failed
        // ASSERT here leaves only this helper; a test body that called it carries on.
        ASSERT_TRUE(waitUntil([&] { return screen->view() && !screen->view()->loading(); }));
    }
    PurchaseForm *open()
    {
        // Nothing is waited for between the two calls, so the form must exist as soon as
        // openForm() returns.
        screen->openForm();
        return screen->form();
    }
    // The name and number carry outer spaces on purpose, so the row checks also prove trimming. An
    // empty vat leaves the VAT to be derived from the total. Dates, paid and deductible stay as
    // they were.
    void fill(PurchaseForm *f, const char *total, const char *vat = "")
    {
        f->supplierName()->setText(u" مؤسسة التوريد "_s);
        f->supplierVat()->setText("300000000000003");
        f->invoiceNumber()->setText(" F-100 ");
        f->total()->setText(QString::fromLatin1(total));
        f->vat()->setText(QString::fromLatin1(vat));
    }
    QList<QJsonObject> serverRows()
    {
        const QString table = u"purchase_invoices"_s;
        return runTask(app.services().api().select(table, {}));
    }

    PurchasesScreen *screen = nullptr;
};
} // namespace

TEST_F(PurchasesScreenTest, VatAndNetFromTheTypedValues)
{
    PurchaseForm *f = open();
    struct Case {
        const char *total;
        const char *vat;
        double vatValue;
        double net;
    };
    // The total includes 15% VAT, so an empty VAT field gives total × 15 / 115: 100 gives 13.04,
    // and the net is the rest, 86.96. A typed "0" or unreadable "abc" counts as zero VAT and does
    // not fall back to the derived amount. "1,005" is first rounded to 1.01, giving VAT 0.13 and
    // net 0.88.
    for (const Case &c : std::vector<Case>{{"115", "", 15.00, 100.00},
                                           {"100", "", 13.04, 86.96},
                                           {"1,5", "", 0.20, 1.30},
                                           {"100", "0", 0, 100},
                                           {"100", "abc", 0, 100},
                                           // A typed VAT is read to the halala, and net and VAT add up
                                           // to the total.
                                           {"100", "10,555", 10.56, 89.44},
                                           // Worked out in doubles from the unrounded total, these nets
                                           // came out a halala short (0.87, 8.76).
                                           {"1,005", "", 0.13, 0.88},
                                           {"10,075", "", 1.31, 8.77}}) {
        fill(f, c.total, c.vat);
        const QJsonObject r = f->row();
        EXPECT_DOUBLE_EQ(r.value("vat_amount").toDouble(), c.vatValue) << c.total << " " << c.vat;
        EXPECT_DOUBLE_EQ(r.value("net_amount").toDouble(), c.net) << c.total << " " << c.vat;
    }
    // Refilling also clears the VAT typed by an earlier case, so the summary shows the derived
    // 15.00.
    fill(f, "115");
    EXPECT_EQ(f->summary()->text(), u"قبل الضريبة: 100.00 • الضريبة: 15.00 ⃁"_s);
}

TEST_F(PurchasesScreenTest, ChecksAndTheRowSent)
{
    PurchaseForm *f = open();
    // Nothing typed: the required fields and the total refuse.
    EXPECT_FALSE(f->validate());
    EXPECT_EQ(f->supplierName()->errorText(), u"مطلوب"_s);
    EXPECT_EQ(f->invoiceNumber()->errorText(), u"مطلوب"_s);
    EXPECT_EQ(f->total()->errorText(), u"اكتب الإجمالي"_s);
    EXPECT_EQ(f->supplierVat()->errorText(), u"لخصم الضريبة لازم الرقم الضريبي للمورد"_s);

    fill(f, "115");
    // Fifteen digits, but starting with 1 and ending with 5: the length alone is not enough.
    f->supplierVat()->setText("123456789012345");
    EXPECT_FALSE(f->validate());
    EXPECT_EQ(f->supplierVat()->errorText(), u"15 رقم يبدأ وينتهي بـ 3"_s);

    // A non-deductible purchase without a VAT number, unpaid without a due date.
    f->supplierVat()->setText("");
    // Clearing deductible lifts the demand for a supplier VAT number; the row then carries a null
    // number and a reason instead.
    f->deductible()->setChecked(false);
    f->paid()->setChecked(false);
    // isVisibleTo() asks about the button relative to the form, so the answer does not depend on
    // whether the form's own parents are shown.
    EXPECT_TRUE(f->dueButton()->isVisibleTo(f));
    EXPECT_EQ(f->dueButton()->text(), u"تاريخ الاستحقاق (آجل)"_s);
    EXPECT_TRUE(f->validate());
    QJsonObject r = f->row();
    // Pins the whole set of keys sent: adding or dropping one must be matched here.
    EXPECT_EQ(r.keys().size(), 13);
    EXPECT_TRUE(r.value("supplier_vat").isNull());
    EXPECT_EQ(r.value("supplier_name").toString(), u"مؤسسة التوريد"_s);
    EXPECT_EQ(r.value("invoice_number").toString(), "F-100");
    EXPECT_EQ(r.value("non_deductible_reason").toString(), u"غير قابلة للخصم"_s);
    EXPECT_TRUE(r.value("due_date").isNull());
    // Neither the kind nor the account was touched above, so these are the form's starting values.
    EXPECT_EQ(r.value("invoice_kind").toString(), "tax");
    EXPECT_EQ(r.value("expense_account").toString(), "5100");

    // The due picker starts 30 days after the invoice date; a picked date goes out only while unpaid.
    f->setInvoiceDate(QDate(2026, 3, 10));
    // 10 March plus 30 days: 21 days reach 31 March, the other 9 give 9 April.
    EXPECT_EQ(f->dueInitial(), QDate(2026, 4, 9));
    f->setDueDate(QDate(2026, 5, 1));
    // The date inside the Arabic label is isolated, so it reads 2026-05-01 and not 01-05-2026.
    EXPECT_EQ(f->dueButton()->text(), u"تستحق \u20662026-05-01\u2069"_s);
    EXPECT_EQ(f->row().value("due_date").toString(), "2026-05-01");
    f->paid()->setChecked(true);
    EXPECT_TRUE(f->row().value("due_date").isNull());
}

TEST_F(PurchasesScreenTest, AddMarkPaidAndDuplicate)
{
    // The list must start empty, as the counts of one chip and one stored row below rely on it.
    ASSERT_NE(screen->view()->findChild<ui::EmptyState *>(), nullptr);
    PurchaseForm *f = open();
    fill(f, "115");
    f->paid()->setChecked(false);
    f->addButton()->click();
    // The click returns before the save is done; the reload shows that it went through.
    ASSERT_TRUE(waitUntil([&] { return screen->reloadCount() == 1; }));
    EXPECT_EQ(ui::shownSnack(screen), u"تمت إضافة فاتورة الشراء — ضريبتها تنخصم في إقرارك"_s);
    waitForList();
    auto *head = screen->view()->findChild<QLabel *>(u"inputVat"_s);
    ASSERT_NE(head, nullptr);
    // The whole 15.00 is counted although the purchase is still unpaid.
    EXPECT_EQ(head->text(), u"ضريبة مدخلات مسجلة: 15.00 ⃁"_s);
    auto chips = screen->view()->findChildren<ui::StatusChip *>();
    ASSERT_EQ(chips.size(), 1);
    EXPECT_EQ(chips[0]->label(), u"غير مدفوعة"_s);
    testing_support::saveScreenshots(&window, u"purchases_screen"_s);

    // The same supplier and number again: the duplicate wording, the form keeps its values.
    f = open();
    // Only the total differs from the first purchase, so a changed amount does not make it a new
    // invoice.
    fill(f, "50");
    runTask(f->save());
    // A refusal is shown on the form, which stays open, while a successful add is reported on the
    // screen.
    EXPECT_EQ(ui::shownSnack(f), u"هذي الفاتورة مسجلة من قبل"_s);
    EXPECT_EQ(screen->form(), f);
    EXPECT_EQ(f->total()->text(), "50");
    testing_support::saveScreenshots(&window, u"purchase_form"_s);
    f->findChild<QToolButton *>(u"formBack"_s)->click();

    auto *pay = screen->view()->findChild<QPushButton *>(u"markPaid"_s);
    ASSERT_NE(pay, nullptr);
    pay->click();
    ASSERT_TRUE(waitUntil([&] { return ui::shownSnack(screen) == u"تم تسجيل الدفع للمورد"_s; }));
    // The button goes only when the list is shown anew, which is waited for apart from the snack.
    ASSERT_TRUE(waitUntil([&] { return screen->view()->findChild<QPushButton *>(u"markPaid"_s) == nullptr; }));
    const auto rows = serverRows();
    // Still one row: the refused duplicate stored nothing.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows[0].value("paid").toBool());
    EXPECT_FALSE(rows[0].value("paid_at").toString().isEmpty());
}

// The invoice number and date read left to right but stand under the supplier's name, at the card's start
// side, not at the far side beside the amounts; the amounts keep to the end side.
TEST_F(PurchasesScreenTest, InvoiceLineSitsUnderTheSupplierName)
{
    PurchaseForm *f = open();
    fill(f, "115");
    f->setInvoiceDate(QDate(2026, 3, 10));
    f->setClaimDate(QDate(2026, 3, 12));
    f->addButton()->click();
    ASSERT_TRUE(waitUntil([&] { return screen->reloadCount() == 1; }));
    waitForList();
    auto *name = screen->view()->findChild<QLabel *>(u"purchaseSupplier"_s);
    auto *number = screen->view()->findChild<QLabel *>(u"purchaseNumber"_s);
    auto *total = screen->view()->findChild<QLabel *>(u"purchaseTotal"_s);
    ASSERT_TRUE(name && number && total);
    EXPECT_EQ(number->text(), u"\u2066F-100 • 2026-03-10\u2069"_s);
    QCoreApplication::processEvents();
    // The painted text is compared, not the labels' rectangles, since a wide label can hold its
    // text at either end.
    const QRect nameInk = testing_support::inkRect(name, &window);
    const QRect numberInk = testing_support::inkRect(number, &window);
    const QRect totalInk = testing_support::inkRect(total, &window);
    ASSERT_FALSE(nameInk.isEmpty() || numberInk.isEmpty() || totalInk.isEmpty());
    // Right is the start side in this layout; 3 pixels allow for differing glyph edges.
    EXPECT_NEAR(numberInk.right(), nameInk.right(), 3);
    EXPECT_GT(numberInk.left(), totalInk.right() + 100);
}

TEST(PurchasesRules, DeductibleVatCountsRowsWithoutTheFlag)
{
    const PurchasesScreen::Rows rows = {
        QJsonObject{{"vat_amount", 15}, {"deductible", true}},
        QJsonObject{{"vat_amount", "2.5"}},
        QJsonObject{{"vat_amount", 100}, {"deductible", false}},
        QJsonObject{{"vat_amount", "x"}},
    };
    // 15 + 2.5: a missing flag counts as deductible and a numeric text is read, while the row
    // flagged false is left out and "x" adds nothing.
    EXPECT_DOUBLE_EQ(PurchasesScreen::deductibleVat(rows), 17.5);
}

TEST_F(PurchasesScreenTest, OfflineAddIsRefused)
{
    app.bo.stop();
    // The check makes the service notice the stopped server before the click; the refusal depends
    // on its state.
    runTask(app.services().connectivity().check());
    screen->addButton()->click();
    EXPECT_EQ(ui::shownSnack(screen), u"تسجيل المشتريات يحتاج إنترنت"_s);
    EXPECT_EQ(screen->form(), nullptr);
    // The checks above are EXPECTs, which carry on after a failure, so the server is started again
    // even then.
    app.bo.start();
}
