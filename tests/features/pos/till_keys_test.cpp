// The till driven the way a cashier's hands and a keyboard-wedge scanner drive it, with key events that go
// the platform's way (the shortcut map, then the window, which hands them to the focused control) and carry
// their time stamps: Tab, Space, Enter, Escape and scans of 13-digit codes at 25 ms a key, over every dialog
// the till opens; the cash figures, quantities and defaults that guard the drawer; scans while a sale is
// being stored.
#include "features/back_office_case.h"

#include "app/checkout.h"
#include "core/format.h"
#include "features/pos/ask_qty.h"
#include "features/pos/b2b_picker.h"
#include "features/pos/cart_panel.h"
#include "features/pos/cart_row.h"
#include "features/pos/cash_sheet.h"
#include "features/pos/discount_dialog.h"
#include "features/pos/extra_button.h"
#include "features/pos/loyalty_box.h"
#include "features/pos/pos_screen.h"
#include "features/pos/sale_done_dialog.h"
#include "features/shell/side_rail.h"
#include "printing/printer_service.h"
#include "services/device_service.h"
#include "services/sales_service.h"
#include "ui/busy_button.h"
#include "ui/labeled_field.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QtTest/qtestspontaneevent.h>

#include <functional>
#include <limits>

using namespace Qt::StringLiterals;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

class TillKeys : public BackOfficeScreenCase {
protected:
    void SetUp() override
    {
        BackOfficeScreenCase::SetUp();
        PrinterSettings off;
        off.mode = PrintMode::off;
        runTask(services().printer().save(off));
        runTask(services().printer().saveKitchen(off));
        pos = openSection<PosScreen>(u"pos"_s);
        ASSERT_NE(pos, nullptr);
        QApplication::setActiveWindow(&window);
        QCoreApplication::processEvents();
        water = *product(u"ماء معدني"_s);
        cake = *product(u"تشيز كيك"_s);
    }

    // One key as the platform delivers it, `gap` ms after the key before: the shortcut map first, then the
    // window, which hands it to the focused control.
    void press(int key, const QString &text = {}, quint64 gap = 400, Qt::KeyboardModifiers mods = {})
    {
        clock += gap;
        QWidget *focus = QApplication::focusWidget();
        if (!qt_sendShortcutOverrideEvent(focus ? focus : &window, clock, key, mods, text)) {
            QKeyEvent down(QEvent::KeyPress, key, mods, text);
            down.setTimestamp(clock);
            QSpontaneKeyEvent::setSpontaneous(&down);
            QApplication::sendEvent(window.windowHandle(), &down);
        }
        QKeyEvent up(QEvent::KeyRelease, key, mods, text);
        up.setTimestamp(clock + 5);
        QSpontaneKeyEvent::setSpontaneous(&up);
        QApplication::sendEvent(window.windowHandle(), &up);
        QCoreApplication::processEvents();
    }
    // A scanner's burst: the characters `gap` ms apart and Enter, starting `pause` ms after the last key.
    void scan(const QString &code, quint64 gap = 25, quint64 pause = 400)
    {
        bool first = true;
        for (QChar c : code) {
            press(c.isDigit() ? Qt::Key_0 + c.digitValue() : int(c.toUpper().unicode()), QString(c), first ? pause : gap);
            first = false;
        }
        press(Qt::Key_Return, u"\r"_s, gap);
    }
    void type(const QString &text)
    {
        for (QChar c : text)
            press(c.isDigit() ? Qt::Key_0 + c.digitValue() : int(c.toUpper().unicode()), QString(c), 250);
    }
    void tab(bool back = false)
    {
        press(back ? Qt::Key_Backtab : Qt::Key_Tab, {}, 300, back ? Qt::ShiftModifier : Qt::NoModifier);
    }

    ui::ModalDialog *top() { return ui::ModalDialog::topOf(&window); }
    // The dialog of that type (or object name) once it is on top.
    template <typename T = ui::ModalDialog>
    T *onTop(const QString &name = {})
    {
        T *found = nullptr;
        waitUntil([&] {
            found = qobject_cast<T *>(top());
            return found && (name.isEmpty() || found->objectName() == name);
        }, 30000);
        return found;
    }
    static bool holdsFocus(const QWidget *d)
    {
        const QWidget *f = QApplication::focusWidget();
        return f && (f == d || d->isAncestorOf(f));
    }
    CartPanel *panel() { return pos->cartSide()->findChild<CartPanel *>(); }
    QList<std::pair<QString, int>> cart()
    {
        QList<std::pair<QString, int>> lines;
        for (const CartLine &l : pos->state().cart())
            lines.append({l.productId, l.qty});
        return lines;
    }
    void closeAll()
    {
        ui::dismissAllDialogs();
        waitUntil([&] { return !top() && !pos->state().busy(); }, 30000);
        QCoreApplication::processEvents();
    }
    // A card sale of the cart, to the done dialog.
    SaleDoneDialog *sellByCard()
    {
        QTest::mouseClick(panel()->findChild<QWidget *>(u"pay_card"_s), Qt::LeftButton);
        QTest::mouseClick(panel()->payButton(), Qt::LeftButton);
        return onTop<SaleDoneDialog>();
    }

    PosScreen *pos = nullptr;
    Product water{QJsonObject{}};
    Product cake{QJsonObject{}};
    quint64 clock = 1000000;
};

TEST_F(TillKeys, EveryDialogHoldsFocusKeysShortcutsScansAndClicks)
{
    // A shortcut of the page behind the dialogs, counted.
    int behindShortcut = 0;
    auto *f9 = new QShortcut(QKeySequence(Qt::Key_F9), pos);
    QObject::connect(f9, &QShortcut::activated, pos, [&] { ++behindShortcut; });

    struct Row {
        const char *dialog;
        std::function<ui::ModalDialog *()> open;
        // The field a barcode may land in, when the dialog has one.
        std::function<QLineEdit *(ui::ModalDialog *)> field;
    };
    const auto editOf = [](const char *name) {
        return [name](ui::ModalDialog *d) { return d->findChild<LabeledField *>(QString::fromLatin1(name))->edit(); };
    };
    const Row rows[] = {
        {"cash sheet",
         [&]() -> ui::ModalDialog * {
             QTest::mouseClick(panel()->findChild<QWidget *>(u"pay_cash"_s), Qt::LeftButton);
             QTest::mouseClick(panel()->payButton(), Qt::LeftButton);
             return onTop<CashSheet>();
         },
         editOf("cashAmount")},
        {"quantity",
         [&]() -> ui::ModalDialog * {
             pos->askAndAdd(cake);
             return onTop<QtyDialog>();
         },
         editOf("qtyField")},
        {"discount",
         [&]() -> ui::ModalDialog * {
             QTest::mouseClick(panel()->discountButton(), Qt::LeftButton);
             return onTop<DiscountDialog>();
         },
         editOf("discountValue")},
        {"loyalty customer",
         [&]() -> ui::ModalDialog * {
             LoyaltyBox *box = panel()->loyaltyBox();
             box->phoneField()->setText(u"0598887777"_s);
             QTest::keyClick(box->phoneField()->edit(), Qt::Key_Return);
             return onTop(u"nameDialog"_s);
         },
         editOf("nameField")},
        {"buyer picker",
         [&]() -> ui::ModalDialog * {
             QTest::mouseClick(panel()->companyButton(), Qt::LeftButton);
             return onTop<B2BPicker>();
         },
         editOf("b2bSearch")},
        {"done dialog", [&]() -> ui::ModalDialog * { return sellByCard(); }, nullptr},
        {"receipt preview",
         [&]() -> ui::ModalDialog * {
             SaleDoneDialog *done = sellByCard();
             if (!done)
                 return nullptr;
             QTest::mouseClick(done->receiptButton(), Qt::LeftButton);
             return onTop(u"receiptPreviewDialog"_s);
         },
         nullptr},
    };

    for (const Row &r : rows) {
        SCOPED_TRACE(r.dialog);
        if (pos->state().cart().isEmpty())
            pos->state().add(water);
        const DiscountEntry discount = pos->state().discount();
        QPointer<ui::ModalDialog> d = r.open();
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(waitUntil([&] { return holdsFocus(d); }));
        const auto before = cart();

        // Tab and Shift+Tab cycle through the dialog's own controls and never reach the page.
        for (int i = 0; i < 12; ++i) {
            tab();
            EXPECT_TRUE(holdsFocus(d)) << "Tab " << i + 1;
        }
        for (int i = 0; i < 12; ++i) {
            tab(true);
            EXPECT_TRUE(holdsFocus(d)) << "Shift+Tab " << i + 1;
        }

        // A scan lands in the dialog's field, if it has one, and its Enter confirms nothing.
        if (r.field) {
            QLineEdit *field = r.field(d);
            field->setFocus();
            field->clear();
            scan(*water.barcode);
            EXPECT_EQ(field->text(), *water.barcode);
        } else {
            scan(*water.barcode);
        }
        EXPECT_EQ(top(), d);
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(cart(), before);
        EXPECT_EQ(pos->state().discount(), discount);

        // The page's shortcut and a click on the page do nothing; the pay button behind cannot start a
        // second checkout.
        press(Qt::Key_F9);
        EXPECT_EQ(behindShortcut, 0);
        QTest::mouseClick(panel()->payButton(), Qt::LeftButton);
        QTest::mouseClick(pos->search()->edit(), Qt::LeftButton);
        EXPECT_TRUE(holdsFocus(d));
        EXPECT_EQ(top(), d);
        EXPECT_EQ(cart(), before);

        // Escape closes it; the page takes keys again.
        press(Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return !d || !d->isVisible(); }));
        closeAll();
        EXPECT_TRUE(!d || !holdsFocus(d));
        press(Qt::Key_F9);
        EXPECT_EQ(behindShortcut, 1);
        behindShortcut = 0;
    }
    // No sale without lines came out of any of it: the two card sales have their lines.
    for (const Sale &s : services().sales().sales())
        EXPECT_FALSE(s.items().isEmpty()) << s.invoiceNo().toStdString();
}

TEST_F(TillKeys, TheCheckoutIsBusyWhileTheCashSheetIsOpen)
{
    pos->state().add(water);
    QTest::mouseClick(panel()->payButton(), Qt::LeftButton);
    CashSheet *sheet = onTop<CashSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(pos->state().busy());
    EXPECT_FALSE(panel()->payButton()->isEnabled() && !pos->state().busy());
    // However the pay button is reached, no second sheet opens.
    panel()->payButton()->click();
    QCoreApplication::processEvents();
    int sheets = 0;
    for (CashSheet *s : window.findChildren<CashSheet *>())
        sheets += s->isVisible();
    EXPECT_EQ(sheets, 1);
    // Dismissed: not busy, nothing sold.
    const qint64 seq = services().device().nextSeq();
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !top(); }));
    EXPECT_FALSE(pos->state().busy());
    EXPECT_EQ(services().device().nextSeq(), seq);
    EXPECT_EQ(cart().size(), 1);

    // The sale's road refuses a sale without lines before it takes a number.
    Checkout road(services());
    EXPECT_ANY_THROW(runTask(road.record(CheckoutInput{})));
    EXPECT_EQ(services().device().nextSeq(), seq);
}

TEST_F(TillKeys, TheSaleRecordsWhatTheCashSheetShowed)
{
    const double price = water.unit().halalas / 100.0;
    pos->state().add(water);
    QTest::mouseClick(panel()->payButton(), Qt::LeftButton);
    CashSheet *sheet = onTop<CashSheet>();
    ASSERT_NE(sheet, nullptr);
    // The focus on the confirm button, and a scan: the cart stays as the sheet shows it.
    for (int i = 0; i < 10 && QApplication::focusWidget() != sheet->confirmButton(); ++i)
        tab();
    ASSERT_EQ(QApplication::focusWidget(), sheet->confirmButton());
    scan(*cake.barcode);
    EXPECT_TRUE(sheet->isVisible());
    ASSERT_EQ(cart(), (QList<std::pair<QString, int>>{{water.id, 1}}));
    // 10 more than the price handed over: the sale records the sheet's total, amount and change.
    sheet->amountField()->edit()->setFocus();
    type(QString::number(qint64(price) + 10));
    const double paid = double(qint64(price) + 10);
    press(Qt::Key_Return);
    SaleDoneDialog *done = onTop<SaleDoneDialog>();
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->sale().total(), price);
    EXPECT_EQ(done->sale().amountPaid(), paid);
    EXPECT_EQ(done->sale().changeDue(), paid - price);
    EXPECT_EQ(done->sale().items().size(), 1);
    closeAll();

    // A cart changed under the sheet some other way is not sold: nothing is recorded and the cart stays.
    pos->state().add(water);
    QTest::mouseClick(panel()->payButton(), Qt::LeftButton);
    sheet = onTop<CashSheet>();
    ASSERT_NE(sheet, nullptr);
    const qint64 seq = services().device().nextSeq();
    pos->state().add(cake);
    QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
    EXPECT_TRUE(waitSnack(u"تغيّرت السلة أثناء الدفع — اضغط إتمام الدفع من جديد"_s));
    EXPECT_EQ(services().device().nextSeq(), seq);
    EXPECT_EQ(cart().size(), 2);
    EXPECT_FALSE(pos->state().busy());
}

TEST_F(TillKeys, CashThatWouldGiveBackTheLargestNoteIsRefused)
{
    pos->state().add(water); // well under 500
    const double price = water.unit().halalas / 100.0;
    QTest::mouseClick(panel()->payButton(), Qt::LeftButton);
    CashSheet *sheet = onTop<CashSheet>();
    ASSERT_NE(sheet, nullptr);
    LabeledField *amount = sheet->amountField();
    struct Case {
        QString typed;
        bool refused;
    };
    const Case cases[] = {
        {QString::number(price + 499.99, 'f', 2), false},
        {QString::number(price + 500, 'f', 2), true},
        {QString::number(price + 750.5, 'f', 2), true},
        {u"6281000000021"_s, true},
        {QString(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        amount->edit()->setFocus();
        amount->edit()->clear();
        type(c.typed);
        EXPECT_EQ(sheet->confirmButton()->isEnabled(), !c.refused);
        EXPECT_EQ(amount->errorText(), c.refused ? u"لا يصح أن يبلغ الباقي 500.00 ⃁ أو أكثر — تأكد من المبلغ المستلم"_s
                                                 : QString());
        EXPECT_EQ(sheet->changeLine()->isVisible(), !c.refused && !c.typed.isEmpty());
        if (c.refused) {
            press(Qt::Key_Return);
            EXPECT_TRUE(sheet->isVisible());
        }
    }
    // A barcode scanned into the field: no confirmation, and the amount is refused as above.
    amount->edit()->clear();
    scan(u"6281000000021"_s);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(sheet->confirmButton()->isEnabled());
    EXPECT_TRUE(services().sales().sales().isEmpty());
}

TEST_F(TillKeys, QuantitiesStayWithinWhatTheBackOfficeTakes)
{
    const QString limit = ltr(QString::number(CartLine::maxQty));
    const QString message = u"الكمية في السطر الواحد لا تتجاوز "_s + limit;
    // The dialog refuses more than a line may hold and stays open; the limit itself is taken.
    pos->askAndAdd(cake);
    QtyDialog *d = onTop<QtyDialog>();
    ASSERT_NE(d, nullptr);
    d->field()->edit()->selectAll();
    type(u"1000001"_s);
    press(Qt::Key_Return);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->field()->errorText(), message);
    QTest::mouseClick(d->addButton(), Qt::LeftButton);
    EXPECT_TRUE(d->isVisible());
    d->field()->edit()->setFocus();
    d->field()->edit()->selectAll();
    press(Qt::Key_Backspace);
    type(u"1000000"_s);
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !top(); }));
    ASSERT_EQ(cart(), (QList<std::pair<QString, int>>{{cake.id, CartLine::maxQty}}));

    // Plus, a tap and a scan on the full line are refused with the message; nothing overflows.
    auto *plus = panel()->findChild<QToolButton *>(u"cartRowPlus"_s);
    ASSERT_NE(plus, nullptr);
    QTest::mouseClick(plus, Qt::LeftButton);
    EXPECT_TRUE(waitSnack(message));
    EXPECT_EQ(pos->state().add(cake).text(), message);
    EXPECT_EQ(pos->state().add(cake, std::numeric_limits<int>::max()).text(), message);
    EXPECT_EQ(pos->state().setQty(0, std::numeric_limits<int>::max()).text(), message);
    EXPECT_EQ(cart(), (QList<std::pair<QString, int>>{{cake.id, CartLine::maxQty}}));
    EXPECT_EQ(pos->state().gross(), double(cake.unit().halalas) * CartLine::maxQty / 100.0);
}

TEST_F(TillKeys, EnterDoesWhatTheDialogOffersFirst)
{
    // The done dialog: Enter goes on to the next sale, not into the receipt.
    pos->state().add(water);
    SaleDoneDialog *done = sellByCard();
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), done->newSaleButton());
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !top(); }));
    closeAll();

    // The discount dialog: Enter applies a valid amount and does nothing with one that is too large.
    pos->state().add(water);
    pos->state().add(water);
    QTest::mouseClick(panel()->discountButton(), Qt::LeftButton);
    DiscountDialog *discount = onTop<DiscountDialog>();
    ASSERT_NE(discount, nullptr);
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == discount->valueField()->edit(); }));
    type(u"100000"_s);
    press(Qt::Key_Return);
    EXPECT_TRUE(discount->isVisible());
    discount->valueField()->edit()->clear();
    type(u"0.5"_s);
    ASSERT_TRUE(discount->applyButton()->isEnabled());

    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !top(); }));
    EXPECT_EQ(pos->state().discount().value, 0.5);
}

TEST_F(TillKeys, BackToBackScansWhileASaleIsStored)
{
    // The upload of the sale is held for a while, so the scans come while the checkout stores it.
    app.bo.fault({{"path", "/rest/v1/rpc/app_submit_sale"}, {"kind", "delay"}, {"delay_ms", 6000}});
    pos->state().add(cake);
    QTest::mouseClick(panel()->payButton(), Qt::LeftButton);
    CashSheet *sheet = onTop<CashSheet>();
    ASSERT_NE(sheet, nullptr);
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !top() && pos->state().cart().isEmpty(); }));
    ASSERT_TRUE(pos->state().busy());
    // Where the focus went when the sheet closed, no text field takes the scanner's keys.
    const QWidget *focus = QApplication::focusWidget();
    EXPECT_TRUE(!focus || !qobject_cast<const QLineEdit *>(focus) || focus == pos->search()->edit());

    scan(*water.barcode, 25, 400);
    scan(*water.barcode, 25, 300);
    scan(*water.barcode, 25, 130);
    EXPECT_TRUE(pos->state().busy());
    EXPECT_EQ(cart(), (QList<std::pair<QString, int>>{{water.id, 3}}));
    EXPECT_EQ(snack(), QString());
    // The done dialog follows; the scanned sale waits for its own checkout.
    ASSERT_NE(onTop<SaleDoneDialog>(), nullptr);
    EXPECT_EQ(cart(), (QList<std::pair<QString, int>>{{water.id, 3}}));
}

TEST_F(TillKeys, TheFirstClickAfterEscapeLands)
{
    // Clicks as the platform delivers them, at the window: the discount button opens its dialog, Escape
    // closes it, and the next click on the rail opens that section.
    const auto click = [&](QWidget *w) {
        const QPoint at = w->mapTo(&window, w->rect().center());
        QTest::mouseMove(window.windowHandle(), at);
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
    };
    shell::RailItem *orders = nullptr;
    for (shell::RailItem *item : shell->findChildren<shell::RailItem *>())
        if (item->id() == u"orders"_s)
            orders = item;
    ASSERT_NE(orders, nullptr);
    pos->state().add(water);
    for (int round = 0; round < 2; ++round) {
        ui::ShellNav::go(shell, u"pos"_s);
        QCoreApplication::processEvents();
        click(panel()->discountButton());
        ASSERT_NE(onTop<DiscountDialog>(), nullptr);
        press(Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return !top(); }));
        click(orders);
        EXPECT_EQ(ui::ShellNav::currentOf(pos), u"orders"_s) << round;
    }
}

} // namespace
