// The till's dialogs that stand on their own: the cash sheet, the loyalty box with its lookup, the buyer
// picker and the sale done dialog.
#include "features/back_office_case.h"

#include "core/api.h"
#include "core/format.h"
#include "features/pos/b2b_picker.h"
#include "features/pos/cash_sheet.h"
#include "features/pos/loyalty_box.h"
#include "features/pos/sale_done_dialog.h"
#include "services/device_service.h"
#include "services/sales_service.h"
#include "ui/empty_state.h"
#include "ui/labeled_field.h"
#include "ui/zatca_chip.h"
#include "support/einvoice_profile.h"

#include <QLabel>
#include <QListView>
#include <QPushButton>

using namespace Qt::StringLiterals;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

// Whole lists are compared, so order and missing duplicates count too. Chips ascend and none is
// below the due: 57.50 starts at 58, while the round 120 is its own first chip, and 730 gets no
// 500 because that would not cover it.
TEST(CashSuggestions, NextNotesAboveTheAmountDue)
{
    struct Row {
        double due;
        QList<double> chips;
    };
    const Row rows[] = {
        {57.50, {58, 60, 100, 500}},
        {120, {120, 150, 200, 500}},
        {730, {730, 750, 800}},
        {173.25, {174, 180, 200, 500}},
        {0.01, {1, 10, 50, 100, 500}},
    };
    for (const Row &r : rows)
        EXPECT_EQ(cashSuggestions(r.due), r.chips) << r.due;
}

// Dialogs over a plain window, without the services.
class TillDialog : public ::testing::Test {
protected:
    // The window must be on screen: Qt reports a child widget as visible only when its ancestors
    // are, and `visible()` accepts nothing else.
    void SetUp() override
    {
        window.resize(1000, 760);
        window.show();
    }
    void TearDown() override { ui::dismissAllDialogs(); }

    // Starts the cash sheet for `due`; the sheet shown and the task that ends with its answer.
    CashSheet *openCash(double due, std::optional<std::optional<double>> &answer)
    {
        // Emptied first, so that a later `has_value()` speaks of this sheet and not of the one
        // before it.
        answer.reset();
        // The outer optional says whether the sheet has ended, the inner one what it returned:
        // empty means still open, a held nullopt means dismissed, a held 200 means 200 was paid.
        // The lambda captures nothing because a coroutine keeps its parameters but not the
        // closure, which is gone after this statement. `out` is a reference, so the caller's
        // `answer` has to outlive the task.
        pending = [](QWidget *w, double d, std::optional<std::optional<double>> &out) -> QCoro::Task<> {
            out = co_await askCash(w, d);
        }(&window, due, answer);
        return visible<CashSheet>();
    }
    // The dialog of a type shown now (one closed before may still wait for its deletion).
    template <typename T>
    T *visible(const QString &name = {})
    {
        // Runs the event loop until a match is visible and gives nullptr if the wait runs out, so
        // callers check the result before using it. An empty name matches any object name; with
        // several visible matches the last one found is kept.
        T *found = nullptr;
        waitUntil([&] {
            for (T *d : window.findChildren<T *>(name))
                if (d->isVisible())
                    found = d;
            return found != nullptr;
        });
        return found;
    }
    void type(CashSheet *s, const QString &text)
    {
        // Clearing first makes each call replace the text instead of adding to it. Real key events
        // follow, as from a cashier; with an empty `text` only the clearing happens.
        s->amountField()->edit()->clear();
        QTest::keyClicks(s->amountField()->edit(), text);
    }

    QWidget window;
    std::optional<QCoro::Task<>> pending;
};

TEST_F(TillDialog, CashSheetChangeShortAmountsAndEnter)
{
    std::optional<std::optional<double>> answer;
    // 200 typed for 173.25: the change to hand back, and Enter records the 200.
    CashSheet *s = openCash(173.25, answer);
    ASSERT_NE(s, nullptr);
    // The amount field has the focus as soon as the sheet opens, so the cashier can type without
    // clicking.
    EXPECT_EQ(window.focusWidget(), s->amountField()->edit());
    EXPECT_EQ(s->findChild<QLabel *>(u"cashDue"_s)->text(), u"المطلوب: "_s + money(173.25, true));
    EXPECT_FALSE(s->changeLine()->isVisible());
    type(s, u"200"_s);
    // 200 − 173.25 = 26.75, always written with two decimals in the line, as the 0.00 and 0.50
    // further down show.
    EXPECT_EQ(s->changeLine()->text(), u"الباقي للعميل: 26.75 ⃁"_s);
    QTest::keyClick(s->amountField()->edit(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, std::optional<double>(200));

    // 90 for 100: the red line, the button disabled, and Enter does nothing; 100 then confirms.
    s = openCash(100, answer);
    type(s, u"90"_s);
    EXPECT_EQ(s->changeLine()->text(), u"المبلغ أقل من المطلوب"_s);
    EXPECT_FALSE(s->confirmButton()->isEnabled());
    QTest::keyClick(s->amountField()->edit(), Qt::Key_Return);
    // Gives a close that was only queued the chance to happen, so the two checks below would
    // notice it.
    QCoreApplication::processEvents();
    EXPECT_TRUE(s->isVisible());
    EXPECT_FALSE(answer.has_value());
    type(s, u"100"_s);
    // The exact amount is enough: the line shows a change of 0.00 rather than hiding or turning
    // into the warning.
    EXPECT_EQ(s->changeLine()->text(), u"الباقي للعميل: 0.00 ⃁"_s);
    QTest::mouseClick(s->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, std::optional<double>(100));

    // Nothing typed, or no number: the amount due exactly. A decimal comma reads as a point.
    for (const QString &text : {QString(), u"abc"_s}) {
        s = openCash(57.5, answer);
        type(s, text);
        EXPECT_TRUE(s->confirmButton()->isEnabled());
        EXPECT_FALSE(s->changeLine()->isVisible());
        // Key_Enter is the keypad's key and differs from the Key_Return used above; both have to
        // confirm.
        QTest::keyClick(s->amountField()->edit(), Qt::Key_Enter);
        ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, std::optional<double>(57.5)) << text.toStdString();
    }
    // This sheet stays open on purpose: the chip and Escape steps below go on with it.
    s = openCash(57.5, answer);
    type(s, u"60,5"_s);
    EXPECT_EQ(s->paid(), 60.5);

    // A chip writes its amount, without decimals.
    ASSERT_EQ(s->chips().size(), 4);
    EXPECT_EQ(s->chips().at(0)->text(), money(58));
    QTest::mouseClick(s->chips().at(0), Qt::LeftButton);
    // The chip replaces the typed "60,5" and does not append to it. The change then follows the
    // new amount: 58 − 57.50 = 0.50.
    EXPECT_EQ(s->amountField()->text(), u"58"_s);
    EXPECT_EQ(s->changeLine()->text(), u"الباقي للعميل: 0.50 ⃁"_s);

    // Dismissed: nothing.
    QTest::keyClick(s, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    // The outer optional is filled and the inner one empty. That keeps a dismissed sheet apart
    // from an empty field confirmed with Enter, which gives the amount due.
    EXPECT_EQ(*answer, std::nullopt);
}

// The dialogs that read the services, against the back office.
class TillCustomers : public BackOfficeScreenCase {
protected:
    LoyaltyBox *box()
    {
        // Built on first use and then reused by the whole test. The shell is its parent and owns
        // it; the QPointer only watches it.
        if (!_box) {
            // The test plays the part of the screen around the box: it stores the choice and hands
            // it back through `setCustomer`. Removing a customer comes through here as well, with
            // nullopt, so `changes` counts removals too.
            _box = new LoyaltyBox(services(), std::nullopt, [this](std::optional<Customer> c) {
                chosen = std::move(c);
                ++changes;
                _box->setCustomer(chosen);
            }, shell);
            _box->setGeometry(40, 40, 420, 60);
            _box->show();
        }
        return _box;
    }
    void lookUp(const QString &phone)
    {
        // Enter only starts the lookup. The answer may come later, so callers wait for `chosen`,
        // the end of `busy()` or a snack message.
        box()->phoneField()->setText(phone);
        QTest::keyClick(box()->phoneField()->edit(), Qt::Key_Return);
    }
    int serverCustomersWithPhone(const QString &phone)
    {
        // Asks the server itself, past the device's cache, and counts the rows, so a customer
        // created twice shows up as 2. The phone is matched exactly as stored, hence callers pass
        // the local 05 form.
        return app.bo.request("GET", ("/rest/v1/customers?select=id&phone=eq." + phone).toStdString(), QJsonValue::Undefined,
                              app.bo.signInDemo().access)
            .body.toArray()
            .size();
    }

    // The window in the light and the dark theme.
    void shots(const QString &name)
    {
        for (const Brightness b : {Brightness::light, Brightness::dark}) {
            testing_support::useTheme(b);
            screenshot(name + (b == Brightness::light ? u"_light"_s : u"_dark"_s));
        }
        // Back to light, so that the steps after a screenshot do not run in the dark theme.
        testing_support::useTheme(Brightness::light);
    }

    std::optional<Customer> chosen;
    int changes = 0;

private:
    QPointer<LoyaltyBox> _box;
};

TEST_F(TillCustomers, LoyaltyPhoneFormsFindTheCachedCustomer)
{
    // Five ways to write one number: with the spaces and the +966, 00966 or 966 prefix taken away,
    // each leaves 551234567, which is the local 0551234567.
    for (const QString &phone : {u"+966 55 123 4567"_s, u"00966551234567"_s, u"966551234567"_s, u"055 123 4567"_s,
                                 u"0551234567"_s}) {
        chosen.reset();
        lookUp(phone);
        ASSERT_TRUE(waitUntil([&] { return chosen.has_value(); })) << phone.toStdString();
        EXPECT_EQ(chosen->name, u"محمد الأحمدي"_s);
        // The stamps line: name, stamps of the required, and the one this sale adds.
        EXPECT_EQ(box()->stampLine()->toolTip(), u"محمد الأحمدي • أختام 7/10 (\u2066+1\u2069 مع هذا البيع)"_s);
        EXPECT_TRUE(box()->phoneField()->text().isEmpty());
        QTest::mouseClick(box()->removeButton(), Qt::LeftButton);
        // No wait here: the click itself has to run the callback with nullopt. It also leaves the
        // box empty for the next form.
        EXPECT_FALSE(chosen.has_value());
    }
    // 55123456 has eight digits where the forms above have nine after the prefix. `chosen` is
    // already empty here, so only the unchanged count proves that the callback did not run.
    const int before = changes;
    lookUp(u"55123456"_s);
    EXPECT_TRUE(waitSnack(u"اكتب رقم جوال صحيح"_s));
    EXPECT_EQ(changes, before);
}

TEST_F(TillCustomers, ServerLookupCachesAndNewPhonesAskForAName)
{
    // On the server only: found, chosen and cached, so the next lookup works offline.
    const QString token = app.bo.signInDemo().access;
    // Written straight to the server, so the device does not know this customer yet; the `byPhone`
    // check below confirms that before the lookup.
    ASSERT_EQ(app.bo.request("POST", "/rest/v1/customers", QJsonObject{{"name", "لينا"}, {"phone", "0533334444"}, {"stamps", 3}},
                             token)
                  .status,
              201);
    EXPECT_FALSE(customers().byPhone(u"0533334444"_s).has_value());
    lookUp(u"0533334444"_s);
    ASSERT_TRUE(waitUntil([&] { return chosen.has_value(); }));
    EXPECT_EQ(chosen->stamps, 3);
    EXPECT_TRUE(customers().byPhone(u"0533334444"_s).has_value());
    EXPECT_FALSE(box()->busy());
    QTest::mouseClick(box()->removeButton(), Qt::LeftButton);

    // A new phone: the name dialog; an empty name creates nothing, the spinner stops, the phone stays.
    lookUp(u"0598887777"_s);
    ui::ModalDialog *ask = shown<ui::ModalDialog>();
    ASSERT_NE(ask, nullptr);
    ASSERT_EQ(ask->objectName(), u"nameDialog"_s);
    // The lookup counts as running for as long as the name dialog is open, which is what blocks a
    // second search.
    EXPECT_TRUE(box()->busy());
    EXPECT_FALSE(box()->searchButton()->isEnabled());
    // Enter again while the lookup runs starts nothing: one dialog, and later one customer.
    QTest::keyClick(box()->phoneField()->edit(), Qt::Key_Return);
    QCoreApplication::processEvents();
    int dialogs = 0;
    // Only visible dialogs are counted, since a closed one can remain among the window's children
    // until it is deleted.
    for (ui::ModalDialog *d : window.findChildren<ui::ModalDialog *>())
        dialogs += d->isVisible() && d->objectName() == u"nameDialog"_s;
    EXPECT_EQ(dialogs, 1);
    QTest::keyClick(ask->findChild<LabeledField *>(u"nameField"_s)->edit(), Qt::Key_Return);
    // Waits for `busy()` to end, because with an empty name `chosen` never changes and could not
    // signal the end.
    ASSERT_TRUE(waitUntil([&] { return !box()->busy(); }));
    EXPECT_FALSE(chosen.has_value());
    EXPECT_EQ(box()->phoneField()->text(), u"0598887777"_s);
    EXPECT_EQ(serverCustomersWithPhone(u"0598887777"_s), 0);

    // With a name: created once, on the server and in the cache, and chosen.
    QTest::keyClick(box()->phoneField()->edit(), Qt::Key_Return);
    ask = shown<ui::ModalDialog>();
    ASSERT_NE(ask, nullptr);
    // A second Enter while the dialog is open; the server count of exactly 1 further down would
    // expose a duplicate customer.
    QTest::keyClick(box()->phoneField()->edit(), Qt::Key_Return);
    auto *name = ask->findChild<LabeledField *>(u"nameField"_s);
    // The spaces around the name are there to be trimmed: the customer is expected as "ريم" alone.
    name->setText(u"  ريم  "_s);
    QTest::keyClick(name->edit(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return chosen.has_value(); }));
    EXPECT_EQ(chosen->name, u"ريم"_s);
    EXPECT_EQ(chosen->stamps, 0);
    EXPECT_EQ(serverCustomersWithPhone(u"0598887777"_s), 1);
    EXPECT_TRUE(customers().byPhone(u"0598887777"_s).has_value());

    // Offline, a phone the device has not cached is refused; a cached one is still found.
    QTest::mouseClick(box()->removeButton(), Qt::LeftButton);
    goOffline();
    lookUp(u"0511112222"_s);
    EXPECT_TRUE(waitSnack(u"العميل غير محفوظ بالجهاز — يحتاج إنترنت لإضافته"_s));
    EXPECT_FALSE(chosen.has_value());
    // This phone is found offline only because the lookup at the start of this test cached it, so
    // the order of the steps matters.
    lookUp(u"0533334444"_s);
    EXPECT_TRUE(waitUntil([&] { return chosen.has_value(); }));
}

TEST_F(TillCustomers, BuyerPickerOffersCompaniesThatCanBeTheBuyer)
{
    const QString token = app.bo.signInDemo().access;
    // The Prefer and Accept headers make the server return the new row as a single object, not an
    // array, as `toObject()` needs. The row then goes into the device's cache. ACME is given a CR
    // number and a full address but no VAT number, and can still be chosen below.
    runTask(customers().upsertCustomer(
        app.bo.request("POST", "/rest/v1/customers?select=*",
                       QJsonObject{{"name", "ACME"}, {"customer_type", "corporate"}, {"cr_number", "1010101010"},
                                   {"addr_street", "s"}, {"addr_building", "1111"}, {"addr_district", "d"}, {"addr_city", "c"},
                                   {"addr_postal", "11111"}},
                       token, {{"Prefer", "return=representation"}, {"Accept", "application/vnd.pgrst.object+json"}})
            .body.toObject()));

    std::optional<std::optional<Customer>> answer;
    // As with the cash sheet, the outer optional tells that the picker has ended and the inner one
    // holds the buyer, if there is one.
    auto task = [](QWidget *w, AppServices &s, std::optional<std::optional<Customer>> &out) -> QCoro::Task<> {
        out = co_await pickBuyer(w, s);
    }(shell, services(), answer);
    B2BPicker *picker = shown<B2BPicker>();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->notice(), nullptr);
    const auto names = [&] {
        QStringList out;
        for (int i = 0; i < picker->shown()->rowCount(); ++i)
            out << picker->shown()->index(i, 0).data().toString();
        return out;
    };
    // Companies only, in catalogue order, by their legal names; the incomplete one says what it lacks.
    QStringList all = names();
    // Sorted before comparing, so this checks which companies are listed and not the order they
    // come in.
    all.sort();
    EXPECT_EQ(all, (QStringList{u"ACME"_s, u"شركة الأفق للتجارة المحدودة"_s, u"مؤسسة الندى للخدمات"_s}));
    struct Search {
        QString query;
        QStringList names;
    };
    // "98765" is in none of the names shown, so the search covers more than the name. Capitals
    // matter: "ACME" is found and "acme" is not.
    const Search searches[] = {
        {u"98765"_s, {u"شركة الأفق للتجارة المحدودة"_s}},
        {u"acme"_s, {}},
        {u"ACME"_s, {u"ACME"_s}},
        {u"الندى"_s, {u"مؤسسة الندى للخدمات"_s}},
    };
    for (const Search &s : searches) {
        picker->searchField()->setText(s.query);
        EXPECT_EQ(names(), s.names) << s.query.toStdString();
        // The list and the empty state take turns: exactly one of them is visible after each
        // search.
        EXPECT_EQ(picker->emptyState()->isVisible(), s.names.isEmpty());
        EXPECT_EQ(picker->list()->isVisible(), !s.names.isEmpty());
    }
    EXPECT_EQ(picker->emptyState()->title(), u"لا يوجد عملاء منشآت"_s);

    // The one with missing data cannot be chosen.
    picker->searchField()->setText(u"الندى"_s);
    // The search leaves a single match, so row 0 is that company.
    const QModelIndex nada = picker->shown()->index(0, 0);
    EXPECT_EQ(nada.data(CompanyListModel::missingRole).toString(), u"ناقص: رقم المبنى، الحي، الرمز البريدي"_s);
    EXPECT_EQ(nada.data(CompanyListModel::subtitleRole).toString(), ltr(u"311223344500003"_s));
    // `visualRect` is in the viewport's coordinates, so the click goes to the viewport and not to
    // the list widget.
    QTest::mouseClick(picker->list()->viewport(), Qt::LeftButton, {}, picker->list()->visualRect(nada).center());
    QCoreApplication::processEvents();
    EXPECT_TRUE(picker->isVisible());

    picker->searchField()->setText(u"ACME"_s);
    const QModelIndex acme = picker->shown()->index(0, 0);
    // Without a VAT number the subtitle falls back to the CR number with its "CR" prefix; the
    // company above shows its number bare.
    EXPECT_EQ(acme.data(CompanyListModel::subtitleRole).toString(), ltr(u"CR 1010101010"_s));
    QTest::mouseClick(picker->list()->viewport(), Qt::LeftButton, {}, picker->list()->visualRect(acme).center());
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    ASSERT_TRUE(answer->has_value());
    EXPECT_EQ((*answer)->name, u"ACME"_s);

    // A branch without company invoices: every card inert.
    CompanyListModel inert(false);
    inert.setCustomers(customers().customers());
    for (int i = 0; i < inert.rowCount(); ++i)
        EXPECT_FALSE(inert.index(i).data(CompanyListModel::choosableRole).toBool());
}

TEST_F(TillCustomers, DoneDialogFollowsTheSale)
{
    // A company invoice on a branch linked to e-invoicing, not uploaded yet: waiting for clearance.
    const QString token = app.bo.signInDemo().access;
    // The order matters: the branch's profile is saved, the device is onboarded, and only the sync
    // after that brings the new state to the device, where `zatcaActive()` reads it.
    ASSERT_EQ(app.bo.request("POST", "/rest/v1/rpc/zatca_save_profile",
                             QJsonObject{{"p_branch", *services().branchId()}, {"p", testing_support::einvoiceProfile()}}, token)
                  .status,
              200);
    ASSERT_EQ(app.bo.request("POST", "/functions/v1/zatca-einvoice",
                             QJsonObject{{"device_id", services().api().deviceId()}, {"action", "onboard"},
                                         {"branch_id", *services().branchId()}, {"otp", "123456"}},
                             token)
                  .status,
              200);
    ASSERT_TRUE(runTask(services().syncNow()));
    ASSERT_TRUE(business().zatcaActive());
    const std::optional<Customer> company = customer(u"شركة الأفق للتجارة"_s);
    ASSERT_TRUE(company.has_value());
    const Product p = catalog().products().first();
    CheckoutInput in;
    in.lines = {CartLine::of(p, 2)};
    in.paymentMethod = PaymentMethod::cash;
    in.discountType = DiscountType::amount;
    in.orderType = OrderType::takeaway;
    in.customer = company;
    in.isB2b = true;
    // Built from the product's own price, so that the change is 26.75 whatever the first product
    // costs. At a unit of 1500 halalas, 2 × 1500 / 100 + 26.75 = 56.75 is paid for a sale of
    // 30.00.
    in.amountPaid = 2 * p.unit().halalas / 100.0 + 26.75;
    in.branchId = services().branchId();
    // The number is taken before the sale is created with it. Creating does not upload, which is
    // why the dialog can first show the sale as queued.
    const InvoiceNumber number = runTask(services().device().takeSeq());
    const Sale sale = runTask(services().sales().create(*services().device().id(), in, number,
                                                        business().seller()));

    // The task lasts as long as the dialog, so it is kept in a variable and run to its end once
    // the dialog is closed.
    auto task = showSaleDone(shell, services(), sale);
    SaleDoneDialog *d = shown<SaleDoneDialog>();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->title()->text(), u"بانتظار اعتماد الهيئة"_s);
    EXPECT_TRUE(d->warning()->isVisible());
    // An invoice still awaiting clearance offers no receipt; the button appears only after the
    // clearance below.
    EXPECT_FALSE(d->receiptButton()->isVisible());
    EXPECT_EQ(d->chipStatus(), u"queued"_s);
    EXPECT_EQ(d->invoiceLabel()->text(), ltr(number.text));
    EXPECT_EQ(d->changeLabel()->text(), u"الباقي: 26.75 ⃁"_s);
    shots(u"pos_done_awaiting"_s);

    // The upload and the authority's clearance arrive while it is open.
    ASSERT_TRUE(runTask(services().sales().upload(sale, std::chrono::milliseconds(25000))));
    // The open dialog has to change by itself: the same `d` is read again and nothing is reopened.
    ASSERT_TRUE(waitUntil([&] { return d->title()->text() == u"تم البيع"_s; }));
    EXPECT_EQ(d->chipStatus(), u"cleared"_s);
    // Compared with a fresh chip of the same status, so the wording is not repeated here.
    EXPECT_EQ(d->chip()->label(), ui::ZatcaChip(u"cleared"_s).label());
    EXPECT_FALSE(d->warning()->isVisible());
    EXPECT_TRUE(d->receiptButton()->isVisible());
    EXPECT_EQ(d->invoiceLabel()->text(), ltr(sale.invoiceNo()));
    shots(u"pos_done_cleared"_s);

    // A card sale refused by the server: failed, with its error in red, and no change line.
    in.customer.reset();
    in.isB2b = false;
    in.paymentMethod = PaymentMethod::card;
    in.amountPaid.reset();
    const InvoiceNumber second = runTask(services().device().takeSeq());
    const Sale refused = runTask(services().sales().create(*services().device().id(), in, second,
                                                           business().seller()));
    // The first dialog is closed and its task finished before the second opens, so `shown` cannot
    // pick up the old one.
    QTest::mouseClick(d->newSaleButton(), Qt::LeftButton);
    runTask(std::move(task));
    // Set before the upload, so that the submission is answered with 422 and this message.
    app.bo.fault({{"path", "/rest/v1/rpc/app_submit_sale"}, {"status", 422}, {"body", QJsonObject{{"message", "رفض تجريبي"}}}});
    runTask(services().sales().upload(refused));
    // `refused` is const and was made before the upload, yet it now reads failed: a Sale follows
    // its stored record and is no snapshot.
    ASSERT_EQ(refused.status(), SaleStatus::failed);
    auto again = showSaleDone(shell, services(), refused);
    d = shown<SaleDoneDialog>();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->title()->text(), u"تم البيع"_s);
    EXPECT_EQ(d->chipStatus(), u"failed"_s);
    EXPECT_TRUE(d->errorLabel()->isVisible());
    EXPECT_EQ(d->errorLabel()->text(), refused.lastError().value_or(QString()));
    EXPECT_FALSE(d->changeLabel()->isVisible());
    shots(u"pos_done_failed"_s);
    ui::dismissAllDialogs();
    // Closing the dialog lets the task end; it is run out here while the shell and the sale still
    // exist.
    runTask(std::move(again));
}

} // namespace
