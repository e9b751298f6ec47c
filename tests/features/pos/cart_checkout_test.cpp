// The cart panel and the till's checkout over the selling screen's state, against the back office: the cart
// arithmetic and the discount dialog, free lines and VAT labels, the order type, the two customers, each
// refusal of the checkout and what it leaves, and a company invoice waiting for the authority.
#include "features/back_office_case.h"

#include "core/api.h"
#include "core/format.h"
#include "features/pos/cart_panel.h"
#include "features/pos/cart_row.h"
#include "features/pos/cart_totals.h"
#include "features/pos/cash_sheet.h"
#include "features/pos/discount_dialog.h"
#include "features/pos/extra_button.h"
#include "features/pos/loyalty_box.h"
#include "features/pos/order_type_box.h"
#include "features/pos/pos_state.h"
#include "features/pos/sale_done_dialog.h"
#include "features/pos/till_checkout.h"
#include "printing/printer_service.h"
#include "services/device_service.h"
#include "services/sales_service.h"
#include "support/einvoice_profile.h"
#include "support/printer_listener.h"
#include "ui/busy_button.h"
#include "ui/empty_state.h"
#include "ui/choice_row.h"
#include "ui/labeled_field.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

using namespace Qt::StringLiterals;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

// A price in halalas, 100 to the riyal. Only the standard category carries a rate, 15; the others
// have rate 0 and must name an exemption code, one and the same for all of them here.
UnitPrice price(int64_t halalas, VatCategory category = VatCategory::standard)
{
    UnitPrice u;
    u.halalas = halalas;
    u.vatCategory = category;
    u.taxRate = category == VatCategory::standard ? 15 : 0;
    if (category != VatCategory::standard)
        u.vatExemptionCode = u"VATEX-SA-29"_s;
    return u;
}

// Unit and base start as the same price. The tests change only the unit by making a line free, and
// expect the full price back when that is undone.
CartLine lineOf(int64_t halalas, int qty, VatCategory category = VatCategory::standard)
{
    CartLine l;
    l.productId = u"p"_s;
    l.name = u"صنف"_s;
    l.unit = l.base = price(halalas, category);
    l.qty = qty;
    return l;
}

TEST(CartArithmetic, DiscountAmountsAndTotals)
{
    struct Row {
        DiscountEntry entry;
        double gross;
        double amount;
    };
    // The gross is 115.00 except in the last row. A discount must stay below the gross, so 114.99
    // is kept whole while 115, 100 % and 1e30 all give 0, as do zero and negative entries. 10 % of
    // 115.00 is 11.50.
    const Row rows[] = {
        {{DiscountType::percent, 10}, 115.00, 11.50},
        {{DiscountType::amount, 115}, 115.00, 0},    // the whole invoice counts as none
        {{DiscountType::amount, 114.99}, 115.00, 114.99},
        {{DiscountType::amount, 12.505}, 115.00, 12.51}, // to the halala, halves away from zero
        {{DiscountType::percent, 100}, 115.00, 0},
        {{DiscountType::percent, 150}, 115.00, 0},   // held at 100 %
        {{DiscountType::amount, 0}, 115.00, 0},
        {{DiscountType::amount, -5}, 115.00, 0},
        {{DiscountType::amount, 1e30}, 115.00, 0},
        {{DiscountType::amount, 5}, 0, 0},
    };
    // The doubles are compared exactly, so the function must return an amount already rounded to
    // the halala, not one that is merely close.
    for (const Row &r : rows)
        EXPECT_EQ(discountAmount(r.entry, r.gross), r.amount) << r.entry.value << " on " << r.gross;

    // A free line counts nothing; the gross is to the halala.
    CartLine free = lineOf(1150, 2);
    free.setFree(true);
    const QList<CartLine> cart{lineOf(1150, 3), free, lineOf(4800, 1, VatCategory::zero)};
    EXPECT_EQ(cartGross(cart), 82.50);
    const DocTotals t = cartTotals(cart, 2.5);
    EXPECT_EQ(t.total, 80.00);
    EXPECT_EQ(t.discount, 2.5);
    // The parts must add up to the total exactly. Whatever the split into net and VAT leaves over
    // belongs in rounding, not in the total.
    EXPECT_EQ(t.subtotal + t.vat + t.rounding, t.total);
}

TEST(CartArithmetic, LineTextsFreeAndVatLabels)
{
    struct Row {
        QString category;
        QString text;
    };
    const Row rows[] = {
        {u"S"_s, money(23.00, true)},
        {u"Z"_s, money(23.00, true) + u" • صفري"_s},
        {u"E"_s, money(23.00, true) + u" • معفى"_s},
        {u"O"_s, money(23.00, true) + u" • خارج النطاق"_s},
    };
    // 2 × 11.50 is 23.00 in each row. Only a category other than standard adds its label after the
    // amount.
    for (const Row &r : rows)
        EXPECT_EQ(lineAmountText(lineOf(1150, 2, vatCategoryOf(r.category, std::nullopt))), r.text) << r.category.toStdString();
    CartLine l = lineOf(1150, 2, VatCategory::zero);
    // Making a line free sets its unit price to 0 but keeps the VAT category, so the line is still
    // reported under its own category. Undoing it brings back a price equal to a fresh one, not
    // just the amount.
    l.setFree(true);
    EXPECT_EQ(lineAmountText(l), u"مجاني 🎁"_s);
    EXPECT_EQ(l.unit.halalas, 0);
    EXPECT_EQ(l.unit.vatCategory, VatCategory::zero);
    l.setFree(false);
    EXPECT_EQ(l.unit, price(1150, VatCategory::zero));
}

TEST(CheckoutInputs, OrderTypeSentByProfile)
{
    using P = BusinessProfile::Profile;
    struct Row {
        P profile;
        OrderType chosen;
        QString sent;
    };
    // Only the food profile sends what was chosen. Beauty and pro turn the choice into "service"
    // and retail into "retail", so a choice left over from another profile has no effect.
    const Row rows[] = {
        {P::food, OrderType::dineIn, u"dine_in"_s},
        {P::food, OrderType::takeaway, u"takeaway"_s},
        {P::food, OrderType::delivery, u"delivery"_s},
        {P::beauty, OrderType::delivery, u"service"_s},
        {P::pro, OrderType::dineIn, u"service"_s},
        {P::retail, OrderType::delivery, u"retail"_s}, // a stale choice does not go with the sale
    };
    for (const Row &r : rows)
        EXPECT_EQ(orderTypeKey(tillCheckout::orderTypeSent(r.profile, r.chosen)), r.sent) << r.sent.toStdString();
}

// Runs the panel and the checkout over one shared PosState: tests change the state and read the
// panel, or click the panel and read the state. The panel is opened only by tests that need it;
// the checkout works from the state and a host widget alone.
class TillCart : public BackOfficeScreenCase {
protected:
    void SetUp() override
    {
        // The base comes first, since the state is built on its catalogue and the host on its
        // window.
        BackOfficeScreenCase::SetUp();
        state = new PosState(catalog(), &window);
        host = new QWidget(&window);
        host->setGeometry(window.rect());
        host->show();
    }
    void TearDown() override
    {
        BackOfficeScreenCase::TearDown();
        // The panel holds a reference to the state, so it goes before it. It is also a child of
        // the host and is therefore deleted before the host; the pointer is null, and the delete
        // does nothing, in tests that opened no panel.
        delete panel;
        delete host;
        delete state;
    }
    CartPanel *openPanel()
    {
        panel = new CartPanel(services(), *state, host);
        // 390 wide with a margin of 10 on the right; the events run afterwards let the layout
        // settle before a test clicks by position.
        panel->setGeometry(host->width() - 400, 0, 390, host->height());
        panel->show();
        QCoreApplication::processEvents();
        return panel;
    }
    // The first product of the catalogue matching the test.
    template <typename Pred>
    Product pick(Pred pred)
    {
        for (const Product &p : catalog().products())
            if (pred(p))
                return p;
        // An unmatched pick ends the test with an exception instead of letting it go on with an
        // empty product.
        throw std::runtime_error("no such product in the demo");
    }
    Product tracked()
    {
        // The largest cart built from this product holds 5 units, 3 free and 2 paid, so a stock
        // above 5 covers every test. Standard VAT keeps the line amounts free of a category label.
        return pick([](const Product &p) { return p.trackInventory && p.stockQuantity > 5 && p.unit().vatCategory == VatCategory::standard; });
    }
    // Starts the till's checkout of the state's cart; checkoutDone turns true when it ended.
    void startCheckout()
    {
        // Reset before the start, or a wait after a second checkout would see the end of the
        // first.
        checkoutDone = false;
        // The lambda captures nothing and takes all it needs as parameters: the closure is gone at
        // the end of this statement, while the coroutine keeps its parameters across each
        // suspension. The references point to fixture members, so a test waits for checkoutDone
        // before it ends.
        running = [](QWidget *w, AppServices &s, PosState &st, bool &done, int &afterDialog) -> QCoro::Task<> {
            co_await tillCheckout::run(w, s, st, [&afterDialog] { ++afterDialog; });
            done = true;
        }(host, services(), *state, checkoutDone, afterDialog);
    }
    // Waits for a T under the window that is on screen, passing over dialogs already closed but
    // not yet deleted. Gives nullptr when the wait runs out, so callers check the result before
    // using it.
    template <typename T>
    T *visible()
    {
        T *found = nullptr;
        waitUntil([&] {
            for (T *d : window.findChildren<T *>())
                if (d->isVisible())
                    found = d;
            return found != nullptr;
        });
        return found;
    }
    // Points both printers at listeners on this machine, each on its own port, so a test can tell
    // which one was printed to. Without the kitchen only its mode changes to off.
    void usePrinters(bool kitchen)
    {
        PrinterSettings r;
        r.mode = PrintMode::network;
        r.host = u"127.0.0.1"_s;
        r.port = receiptPrinter.port();
        runTask(services().printer().save(r));
        PrinterSettings k = r;
        k.port = kitchenPrinter.port();
        k.mode = kitchen ? PrintMode::network : PrintMode::off;
        runTask(services().printer().saveKitchen(k));
    }

    PosState *state = nullptr;
    QWidget *host = nullptr;
    QPointer<CartPanel> panel;
    // The latest checkout. Starting another replaces it, so the one before must have ended.
    std::optional<QCoro::Task<>> running;
    bool checkoutDone = false;
    // Counts how often the checkout calls the function passed to it, over the whole test;
    // startCheckout does not reset it.
    int afterDialog = 0;
    testing_support::PrinterListener receiptPrinter;
    testing_support::PrinterListener kitchenPrinter;
};

TEST_F(TillCart, PanelLinesQuantitiesFreeAndTotals)
{
    CartPanel *p = openPanel();
    EXPECT_TRUE(p->emptyState()->isVisible());
    EXPECT_FALSE(p->clearButton()->isVisible());
    EXPECT_FALSE(p->payButton()->isEnabled());
    EXPECT_EQ(p->payButton()->label(), u"إتمام الدفع"_s);

    const Product a = tracked();
    state->add(a);
    state->add(a);
    state->add(a);
    // The state changes at once, but the panel is read only after events have run, so that a
    // refresh it has put off is done. The same product added three times makes one row of 3, not
    // three rows.
    QCoreApplication::processEvents();
    ASSERT_EQ(p->rows().size(), 1);
    EXPECT_EQ(p->rows().at(0)->qtyButton()->text(), u"3"_s);
    // Divided by 100.0 rather than 100, which would drop the halalas.
    const double gross = 3 * a.unit().halalas / 100.0;
    EXPECT_EQ(p->sumAmount(u"total"_s)->text(), money(gross, true));
    EXPECT_EQ(p->payButton()->label(), u"إتمام الدفع • "_s + money(gross, true));
    EXPECT_TRUE(p->payButton()->isEnabled());
    EXPECT_FALSE(p->sumRow(u"discount"_s)->isVisible());

    // Free: the line shows the gift text and adds nothing; one more tap starts a paid line.
    QTest::mouseClick(p->rows().at(0)->freeButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(p->rows().at(0)->amountLabel()->text(), u"مجاني 🎁"_s);
    EXPECT_EQ(p->rows().at(0)->freeButton()->toolTip(), u"إلغاء المجاني"_s);
    EXPECT_EQ(state->gross(), 0);
    EXPECT_EQ(p->sumAmount(u"total"_s)->text(), money(0, true));
    // A free line does not take up further units of its product, so this makes a second row. The
    // count in the cart is then 1: the 3 free units are not included.
    state->add(a);
    QCoreApplication::processEvents();
    ASSERT_EQ(p->rows().size(), 2);
    EXPECT_EQ(state->inCart().value(a.id), 1);
    QTest::mouseClick(p->rows().at(0)->freeButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    // Paid again, the first line has its old price. The two lines of the same product stay apart,
    // and 3 + 1 units make up the gross.
    EXPECT_EQ(state->cart().at(0).unit, a.unit());
    EXPECT_EQ(state->gross(), 4 * a.unit().halalas / 100.0);

    // Plus, minus, and minus on a line of 1 removes it; the quantity dialog's 0 removes a line too.
    QTest::mouseClick(p->rows().at(1)->plusButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(state->cart().at(1).qty, 2);
    QTest::mouseClick(p->rows().at(1)->minusButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    QTest::mouseClick(p->rows().at(1)->minusButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_EQ(state->cart().size(), 1);
    QTest::mouseClick(p->rows().at(0)->qtyButton(), Qt::LeftButton);
    LabeledField *qty = nullptr;
    // The quantity field belongs to a dialog opened by the click, so it is looked for under the
    // whole window and only a visible one counts.
    ASSERT_TRUE(waitUntil([&] {
        for (LabeledField *f : window.findChildren<LabeledField *>(u"qtyField"_s))
            if (f->isVisible())
                qty = f;
        return qty != nullptr;
    }));
    qty->setText(u"0"_s);
    QTest::keyClick(qty->edit(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return state->cart().isEmpty(); }));
    EXPECT_TRUE(p->emptyState()->isVisible());

    // The clear button empties the lines only.
    state->add(a);
    state->setDiscount({DiscountType::amount, 1});
    state->setPayment(PaymentMethod::card);
    QCoreApplication::processEvents();
    QTest::mouseClick(p->clearButton(), Qt::LeftButton);
    EXPECT_TRUE(state->cart().isEmpty());
    EXPECT_EQ(state->discount().value, 1);
    EXPECT_EQ(state->payment(), PaymentMethod::card);
}

TEST_F(TillCart, DiscountDialogLimitsAndTheButton)
{
    // 115.00 of goods.
    CartPanel *p = openPanel();
    state->add(tracked());
    // Sets a price of 115.00 whatever the demo product costs, so that the amounts below can be
    // fixed numbers. Unit and base are set together to keep the line an ordinary paid one.
    state->changeLine(0, [&](CartLine &line) { line.unit = line.base = price(11500); });
    ASSERT_EQ(state->gross(), 115.00);

    const auto open = [&]() -> DiscountDialog * {
        QTest::mouseClick(p->discountButton(), Qt::LeftButton);
        return visible<DiscountDialog>();
    };
    DiscountDialog *d = open();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->valueField()->text().isEmpty());
    struct Row {
        DiscountType type;
        QString typed;
        double amount;
        bool invalid;
    };
    // Unlike discountAmount, the dialog keeps the amount it refuses: 115 of 115.00 reads as 115
    // and invalid, not as 0. A comma counts as the decimal point, so "12,5" is 12.50. Text that is
    // no number is 0, which is valid and means no discount.
    const Row rows[] = {
        {DiscountType::percent, u"10"_s, 11.50, false},
        {DiscountType::amount, u"115"_s, 115, true},
        {DiscountType::amount, u"114.99"_s, 114.99, false},
        {DiscountType::amount, u"12,5"_s, 12.50, false},
        {DiscountType::percent, u"100"_s, 115, true},
        {DiscountType::amount, u"abc"_s, 0, false},
    };
    for (const Row &r : rows) {
        // The type is chosen before the text, since the same number means a share or a sum
        // depending on it.
        QTest::mouseClick(d->typeRow()->button(discountTypeKey(r.type)), Qt::LeftButton);
        d->valueField()->setText(r.typed);
        EXPECT_EQ(d->amount(), r.amount) << r.typed.toStdString();
        EXPECT_EQ(d->invalid(), r.invalid) << r.typed.toStdString();
        EXPECT_EQ(d->applyButton()->isEnabled(), !r.invalid);
        // The refusal takes the place of the amount line and names the gross to stay below.
        EXPECT_EQ(d->line()->text(),
                  r.invalid ? u"الخصم لازم يكون أقل من الإجمالي (115.00)"_s
                            : u"قيمة الخصم: "_s + money(r.amount, true) + u" — يظهر في الفاتورة الإلكترونية كخصم رسمي"_s)
            << r.typed.toStdString();
    }
    // The last row left the dialog on an amount of "abc", so both type and value are set again
    // before applying.
    QTest::mouseClick(d->typeRow()->button(u"percent"_s), Qt::LeftButton);
    d->valueField()->setText(u"10"_s);
    QTest::mouseClick(d->applyButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return state->discount().value == 10; }));
    EXPECT_EQ(state->discount().type, DiscountType::percent);
    EXPECT_EQ(p->discountButton()->label(), u"خصم "_s + money(11.50));
    EXPECT_TRUE(p->discountButton()->active());
    EXPECT_TRUE(p->sumRow(u"discount"_s)->isVisible());
    // The minus sign and the amount sit between the marks for a left-to-right isolate, which keeps
    // the sign on the left of the number inside Arabic text.
    EXPECT_EQ(p->sumAmount(u"discount"_s)->text(), u"\u2066− 11.50\u2069"_s);
    // 115.00 less 11.50.
    EXPECT_EQ(p->sumAmount(u"total"_s)->text(), money(103.50, true));

    // Opened again it holds the value; dismissed it keeps the discount; "بدون خصم" removes it.
    d = open();
    // A percentage is written back with one decimal, so the 10 typed before returns as "10.0".
    EXPECT_EQ(d->valueField()->text(), u"10.0"_s);
    QTest::keyClick(d, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(state->discount().value, 10);
    d = open();
    QTest::mouseClick(d->noneButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return state->discount().value == 0; }));
    // Removing the discount sets the value to 0 and leaves the type at percent; the button's label
    // and highlight follow the amount.
    EXPECT_EQ(state->discount().type, DiscountType::percent);
    EXPECT_EQ(p->discountButton()->label(), u"خصم"_s);
    EXPECT_FALSE(p->discountButton()->active());
}

TEST_F(TillCart, FoodOrderTypeAndTheTwoCustomers)
{
    // The demo is a café: the order type box shows, takeaway first.
    CartPanel *p = openPanel();
    state->add(tracked());
    QCoreApplication::processEvents();
    ASSERT_EQ(business().profile(), BusinessProfile::Profile::food);
    OrderTypeBox *box = p->orderTypeBox();
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->types()->selected(), u"takeaway"_s);
    EXPECT_FALSE(box->tableField()->isVisible());
    QTest::mouseClick(box->types()->button(u"dine_in"_s), Qt::LeftButton);
    EXPECT_EQ(state->orderType(), OrderType::dineIn);
    EXPECT_TRUE(box->tableField()->isVisible());
    box->tableField()->edit()->setFocus();
    // Twelve digits are typed and the first ten stay. Typing key by key goes through the field's
    // own limit, as an operator's input does.
    QTest::keyClicks(box->tableField()->edit(), u"123456789012"_s);
    EXPECT_EQ(state->table(), u"1234567890"_s);
    QTest::mouseClick(box->types()->button(u"delivery"_s), Qt::LeftButton);
    EXPECT_FALSE(box->tableField()->isVisible());
    EXPECT_TRUE(box->addressField()->isVisible());
    EXPECT_EQ(box->addressField()->edit()->maxLength(), 300);
    // The texts survive a change of order type.
    QTest::mouseClick(box->types()->button(u"dine_in"_s), Qt::LeftButton);
    EXPECT_EQ(box->tableField()->text(), u"1234567890"_s);

    // A loyalty customer, then a company buyer: the loyalty customer goes and its box with it; removing the
    // buyer brings back an empty box.
    ASSERT_NE(p->loyaltyBox(), nullptr);
    p->loyaltyBox()->phoneField()->setText(u"0551234567"_s);
    QTest::keyClick(p->loyaltyBox()->phoneField()->edit(), Qt::Key_Return);
    // Return starts a search by phone number whose result arrives later, hence the wait on the
    // state rather than a direct check.
    ASSERT_TRUE(waitUntil([&] { return state->loyalty().has_value(); }));
    EXPECT_EQ(state->loyalty()->name, u"محمد الأحمدي"_s);
    state->setBuyer(customer(u"شركة الأفق للتجارة"_s));
    // A sale has one customer at most: setting the buyer clears the loyalty customer in the state
    // at once, and the box is removed from the panel, so its pointer must be fetched again
    // afterwards.
    QCoreApplication::processEvents();
    EXPECT_FALSE(state->loyalty().has_value());
    EXPECT_EQ(p->loyaltyBox(), nullptr);
    EXPECT_EQ(p->companyButton()->label(), u"شركة الأفق للتجارة المحدودة"_s);
    EXPECT_TRUE(p->companyButton()->active());
    // With a buyer set, the button removes the buyer instead of offering a choice. The loyalty
    // customer dropped earlier does not come back.
    QTest::mouseClick(p->companyButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(state->buyer().has_value());
    EXPECT_FALSE(state->loyalty().has_value());
    ASSERT_NE(p->loyaltyBox(), nullptr);
    EXPECT_FALSE(p->loyaltyBox()->customer().has_value());
    EXPECT_EQ(p->companyButton()->label(), u"فاتورة شركة"_s);

    // A retail business sees no order type box, and its sale goes as "retail" without table or address.
    const QString token = app.bo.signInDemo().access;
    // The business type is changed on the server with a signed-in token; the till learns of it
    // only through the sync below. The id of the settings row is read first because the update is
    // addressed by it.
    const QString settings = app.bo.request("GET", "/rest/v1/app_settings?select=id", QJsonValue::Undefined, token)
                                 .body.toArray().at(0).toObject().value("id").toString();
    ASSERT_EQ(app.bo.request("PATCH", ("/rest/v1/app_settings?id=eq." + settings).toStdString(),
                             QJsonObject{{"industry_type", "retail"}}, token).status / 100, 2);
    // The branch rows carry the type as well, so each of them is changed along with the settings.
    for (const char *b : {"branches"})
        for (const QJsonValue &row : app.bo.request("GET", std::string("/rest/v1/") + b + "?select=id", QJsonValue::Undefined, token)
                                         .body.toArray())
            app.bo.request("PATCH", std::string("/rest/v1/") + b + "?id=eq." + row.toObject().value("id").toString().toStdString(),
                           QJsonObject{{"industry_type", "retail"}}, token);
    ASSERT_TRUE(runTask(services().syncNow()));
    ASSERT_EQ(business().profile(), BusinessProfile::Profile::retail);
    QCoreApplication::processEvents();
    // The box is hidden, not deleted, so the pointer taken at the start is still good.
    EXPECT_FALSE(box->isVisible());
    state->setOrderType(OrderType::delivery);
    state->setAddress(u"حي النرجس"_s);
    // The state still holds delivery, an address and the typed table number. The input for the
    // sale leaves all three out under the retail profile, so nothing has to clear them when the
    // profile changes.
    const CheckoutInput in = tillCheckout::input(*state, business().profile(), std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(in.orderType, OrderType::retail);
    EXPECT_FALSE(in.tableNumber.has_value());
    EXPECT_FALSE(in.deliveryAddress.has_value());
    EXPECT_EQ(tillCheckout::refusal(*state, business().profile(), true, true), std::nullopt);
}

TEST_F(TillCart, EachRefusalLeavesTheSale)
{
    const Product a = tracked();
    // Taken before the first attempt and compared at the very end: no refused or dismissed
    // checkout may store a sale or use up an invoice number.
    const int sales = services().sales().sales().size();
    const qint64 next = services().device().nextSeq();
    struct Case {
        const char *what;
        std::function<void()> arrange;
        QString message;
    };
    const Case cases[] = {
        {"discount not below the gross",
         [&] { state->setDiscount({DiscountType::percent, 100}); },
         u"الخصم لازم يكون أقل من إجمالي الفاتورة"_s},
        {"company buyer offline",
         [&] {
             state->setBuyer(customer(u"شركة الأفق للتجارة"_s));
             // Nothing in this test goes back online, so the delivery case and the cash sheet
             // further down run offline too. They get past the connection check because only a
             // company buyer needs it.
             goOffline();
         },
         u"فاتورة الشركة تحتاج إنترنت (تُعتمد من الهيئة لحظياً)"_s},
        {"delivery with two letters",
         [&] {
             state->setOrderType(OrderType::delivery);
             // The spaces around the address do not count; two letters remain, one short of the
             // three required.
             state->setAddress(u"  حي  "_s);
         },
         u"اكتب عنوان التوصيل"_s},
    };
    for (const Case &c : cases) {
        state->clearSale();
        // Set anew for each case, so that a delivery choice from one case cannot cause the refusal
        // of another.
        state->setOrderType(OrderType::takeaway);
        state->add(a, 2);
        state->setLoyalty(customer(u"محمد الأحمدي"_s));
        c.arrange();
        // The copies are taken after arrange, not before: setting a company buyer already drops
        // the loyalty customer, and that must not be blamed on the checkout.
        const QList<CartLine> cart = state->cart();
        const DiscountEntry discount = state->discount();
        const std::optional<Customer> loyalty = state->loyalty(), buyer = state->buyer();
        startCheckout();
        ASSERT_TRUE(waitUntil([&] { return checkoutDone; })) << c.what;
        EXPECT_EQ(snack(), c.message) << c.what;
        EXPECT_EQ(state->cart().size(), cart.size()) << c.what;
        EXPECT_EQ(state->cart().at(0).qty, 2) << c.what;
        EXPECT_EQ(state->discount(), discount) << c.what;
        EXPECT_EQ(state->loyalty().has_value(), loyalty.has_value()) << c.what;
        EXPECT_EQ(state->buyer().has_value(), buyer.has_value()) << c.what;
        // A refusal must release the busy mark as well, or the operator could not correct the sale
        // and try again.
        EXPECT_FALSE(state->busy());
        // The checks come before payment, so no cash sheet has been opened when a sale is refused.
        EXPECT_TRUE(noneShown<CashSheet>()) << c.what;
    }
    // Three letters pass the address check; the cash sheet dismissed leaves everything too.
    state->setBuyer(std::nullopt);
    state->setDiscount({});
    // Three characters once trimmed: two letters and the doubling mark, which counts as a
    // character of its own. The assertion below guards that count, as an editor could drop the
    // mark unseen.
    state->setAddress(u" حيّ "_s);
    ASSERT_EQ(state->address().trimmed().size(), 3);
    startCheckout();
    CashSheet *sheet = visible<CashSheet>();
    ASSERT_NE(sheet, nullptr);
    // The sheet asks for the total after discount, the same figure the state reports.
    EXPECT_EQ(sheet->total(), state->totals().total);
    QTest::keyClick(sheet, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return checkoutDone; }));
    EXPECT_EQ(state->cart().size(), 1);
    EXPECT_FALSE(state->busy());
    EXPECT_EQ(services().sales().sales().size(), sales);
    EXPECT_EQ(services().device().nextSeq(), next);
}

TEST_F(TillCart, CompanyInvoiceAwaitingClearancePrintsTheKitchenTicketOnly)
{
    // E-invoicing linked, but the authority does not answer: the company invoice is not cleared.
    const QString token = app.bo.signInDemo().access;
    // The order matters: the profile is saved first, then the branch is linked with it, and the
    // sync brings the linked state to the till, where zatcaActive is checked.
    ASSERT_EQ(app.bo.request("POST", "/rest/v1/rpc/zatca_save_profile",
                             QJsonObject{{"p_branch", *services().branchId()}, {"p", testing_support::einvoiceProfile()}}, token)
                  .status,
              200);
    ASSERT_EQ(app.bo.request("POST", "/functions/v1/zatca-einvoice",
                             QJsonObject{{"device_id", services().api().deviceId()}, {"action", "onboard"},
                                         {"branch_id", *services().branchId()}, {"otp", "123456"}},
                             token).status,
              200);
    ASSERT_TRUE(runTask(services().syncNow()));
    ASSERT_TRUE(business().zatcaActive());
    usePrinters(true);
    // Set only now, because linking the branch above uses the same path and would have failed too.
    // Five refusals cover the checkout's own repeated attempts.
    app.bo.fault({{"path", "/functions/v1/zatca-einvoice"}, {"status", 503}, {"count", 5}});

    state->add(tracked());
    state->setBuyer(customer(u"شركة الأفق للتجارة"_s));
    // Paid by card, so no cash sheet stands between the start and the closing dialog.
    state->setPayment(PaymentMethod::card);
    startCheckout();
    SaleDoneDialog *done = visible<SaleDoneDialog>();
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->title()->text(), u"بانتظار اعتماد الهيئة"_s);
    // An invoice not yet cleared must not be handed to the buyer, so the dialog offers no receipt.
    // The sale itself is complete and stored as a company sale.
    EXPECT_FALSE(done->receiptButton()->isVisible());
    EXPECT_TRUE(done->sale().value(u"is_b2b"_s).toBool());
    // Waiting for the kitchen job first gives a wrongly sent receipt time to show up before the
    // receipt printer's connections are counted.
    EXPECT_TRUE(kitchenPrinter.waitForJobs(1));
    EXPECT_EQ(receiptPrinter.connections(), 0);
    // The next sale keeps the payment method and order type, with no customer and no discount.
    EXPECT_TRUE(state->cart().isEmpty());
    EXPECT_FALSE(state->buyer().has_value());
    EXPECT_EQ(state->payment(), PaymentMethod::card);
    QTest::mouseClick(done->newSaleButton(), Qt::LeftButton);
    // The checkout ends only when the dialog is closed. By then the callback has run exactly once,
    // and closing has not printed a receipt either.
    ASSERT_TRUE(waitUntil([&] { return checkoutDone; }));
    EXPECT_EQ(afterDialog, 1);
    EXPECT_EQ(receiptPrinter.connections(), 0);
}

// A device whose registration did not get through at the unlock.
class UnregisteredTill : public ::testing::Test {
protected:
    // The harness is declared before the window and so outlives it, along with the services that
    // widgets in the window may use.
    testing_support::AppHarness app;
    QWidget window;
};

TEST_F(UnregisteredTill, RefusesAndStartsASyncWithRegistration)
{
    app.signInDemo();
    // Registration is attempted during the unlock, so the fault has to be in place before it. The
    // high count makes repeated attempts fail as well.
    app.bo.fault({{"path", "/rest/v1/rpc/app_register_device"}, {"status", 503}, {"count", 100}});
    app.unlock(app.bo.demoPin());
    AppServices &s = app.services();
    ASSERT_FALSE(s.device().registered());
    window.resize(1000, 700);
    window.show();
    PosState state(s.catalog());
    state.add(s.catalog().products().first());
    const qint64 next = s.device().nextSeq();
    // The server answers again from here on, yet the sale is still refused: the checkout goes by
    // the device's registered mark, not by the connection. Clearing the fault lets the sync that
    // follows succeed.
    app.bo.clearFaults();
    bool done = false;
    // No function is passed for the end of the dialog here; the argument is optional.
    auto task = [](QWidget *w, AppServices &a, PosState &st, bool &out) -> QCoro::Task<> {
        co_await tillCheckout::run(w, a, st);
        out = true;
    }(&window, s, state, done);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(ui::shownSnack(&window), u"أول تشغيل للجهاز يحتاج إنترنت لتسجيله — اتصل ثم اضغط مزامنة"_s);
    EXPECT_EQ(state.cart().size(), 1);
    EXPECT_TRUE(s.sales().sales().isEmpty());
    // The refusal comes before an invoice number is taken, so the sequence has no gap when the
    // sale is made later.
    EXPECT_EQ(s.device().nextSeq(), next);
    // The sync with registration runs on its own.
    EXPECT_TRUE(waitUntil([&] { return s.device().registered(); }, 60000));
    app.settle();
}

} // namespace
