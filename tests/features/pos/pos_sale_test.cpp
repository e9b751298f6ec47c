// Whole sales through the selling screen of the home shell, against the back office and a network printer
// on loopback: a scan, the cash sheet, the receipt read back from the printer, the server's invoice and the
// stock on both sides; offline, the queue and the one invoice per sale after reconnecting; the narrow
// window's bar and sheet; and the screenshots of the till in both themes.
#include "features/back_office_case.h"

#include "core/api.h"
#include "core/format.h"
#include "core/store.h"
#include "features/pos/cart_bar.h"
#include "features/pos/cart_panel.h"
#include "features/pos/cart_row.h"
#include "features/pos/cash_sheet.h"
#include "features/pos/cart_sheet.h"
#include "features/pos/discount_dialog.h"
#include "features/pos/extra_button.h"
#include "features/pos/pos_screen.h"
#include "features/pos/sale_done_dialog.h"
#include "printing/printer_service.h"
#include "services/device_service.h"
#include "services/sales_service.h"
#include "support/einvoice_profile.h"
#include "support/escpos_decoder.h"
#include "support/printer_listener.h"
#include "support/stored_ledger.h"
#include "ui/busy_button.h"
#include "ui/labeled_field.h"

#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

using namespace Qt::StringLiterals;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

// Drives the till through its real window while checking the back office over its REST interface
// and the printer through a loopback listener. SetUp() prepares the printer, the token and the
// screen. A test then picks a product with sellable(), feeds it in with scanKeys() and pays with
// payExact(), which hands back the done dialog and through it the sale. That sale is the reference
// for the rest: qrOf() reads the printed code to compare with it, and expectOneServerInvoice()
// looks it up on the server. Stock has to be read before selling, since the checks are differences
// from that figure.
class PosSale : public BackOfficeScreenCase {
protected:
    // The offline test starts the back office again with app.bo.start() and then compares stock
    // with a figure read before the break, so its data has to outlive the restart.
    PosSale() : BackOfficeScreenCase(testing_support::BackOfficeProcess::Config{.persistent = true}) {}

    // The base class goes first because the services used below come from it. The printer is set
    // before the screen opens, and the token has to be there before server() is called.
    void SetUp() override
    {
        BackOfficeScreenCase::SetUp();
        PrinterSettings r;
        r.mode = PrintMode::network;
        r.host = u"127.0.0.1"_s;
        r.port = printer.port();
        runTask(services().printer().save(r));
        PrinterSettings k;
        // With kitchen printing off, the listener receives receipts alone, so job i belongs to
        // sale i and the tests can index jobs() by sale.
        k.mode = PrintMode::off;
        runTask(services().printer().saveKitchen(k));
        token = app.bo.signInDemo().access;
        pos = openSection<PosScreen>(u"pos"_s);
        ASSERT_NE(pos, nullptr);
        QApplication::setActiveWindow(&window);
        QCoreApplication::processEvents();
    }

    // A tracked, standard-rated product with a barcode and stock to sell.
    Product sellable()
    {
        // Each condition serves a later step: tracked stock has to move on both sides, more than 5
        // pieces covers the largest cart of 3, and scanKeys() needs a barcode. The optional is
        // tested before it is dereferenced.
        for (const Product &p : catalog().products())
            if (p.trackInventory && p.stockQuantity > 5 && p.barcode && !p.barcode->isEmpty() && p.unit().vatCategory == VatCategory::standard)
                return p;
        // There is no empty Product to return here, and googletest reports the exception as a
        // failure of the test that asked.
        throw std::runtime_error("no sellable product in the demo");
    }
    // Looks the product up afresh on each call, so it gives the till's current figure. An id
    // missing from the catalog gives -1, which cannot pass for the stock left after one or two
    // sales of a sellable() product.
    double localStock(const QString &id)
    {
        for (const Product &p : catalog().products())
            if (p.id == id)
                return p.stockQuantity;
        return -1;
    }
    // The status is not looked at: an answer that is not a JSON array, such as an error object,
    // becomes an empty array, and the callers' size checks then fail.
    QJsonArray server(const QString &pathAndQuery)
    {
        return app.bo.request("GET", pathAndQuery.toStdString(), QJsonValue::Undefined, token).body.toArray();
    }
    // When no row comes back, at(0) is undefined and the chain ends in 0 instead of crashing.
    double serverStock(const QString &id)
    {
        return server(u"/rest/v1/products?select=stock_quantity&id=eq."_s + id).at(0).toObject().value("stock_quantity").toDouble();
    }
    // The characters and Enter as a keyboard-wedge scanner types them at the window, 20 ms apart.
    void scanKeys(const QString &code)
    {
        // Events carry their own time stamps, so the typing speed does not depend on how fast the
        // test runs. From 500000 the first press is at 500020, its release at 500025 and the next
        // press at 500040. They go to the window handle, not to a widget, so the window decides
        // who receives them.
        const auto key = [&](int k, const QString &text) {
            clock += 20;
            QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
            press.setTimestamp(clock);
            QApplication::sendEvent(window.windowHandle(), &press);
            QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
            release.setTimestamp(clock + 5);
            QApplication::sendEvent(window.windowHandle(), &release);
        };
        // Digits map by value, '7' to Qt::Key_0 + 7, which is Qt::Key_7. For Latin letters the
        // upper-case code is the Qt key code, 'a' giving 0x41, Qt::Key_A.
        for (QChar c : code)
            key(c.isDigit() ? Qt::Key_0 + c.digitValue() : int(c.toUpper().unicode()), QString(c));
        key(Qt::Key_Return, u"\r"_s);
        QCoreApplication::processEvents();
    }
    CartPanel *panel() { return pos->cartSide()->findChild<CartPanel *>(); }
    template <typename T>
    T *visible()
    {
        T *found = nullptr;
        // Polls because a dialog may appear some event-loop turns after the click. If several of
        // the type are visible, the last one found wins; after 30 s without one the result is
        // null, so callers must check it.
        waitUntil([&] {
            for (T *d : window.findChildren<T *>())
                if (d->isVisible())
                    found = d;
            return found != nullptr;
        }, 30000);
        return found;
    }
    // Pay: the pay button, then Enter in the cash sheet's empty field (the exact amount); the done dialog.
    SaleDoneDialog *payExact(ui::BusyButton *pay)
    {
        QTest::mouseClick(pay, Qt::LeftButton);
        CashSheet *sheet = visible<CashSheet>();
        // ASSERT macros work only in functions returning void, so a missing sheet is passed on as
        // null and the caller asserts on the result.
        if (!sheet)
            return nullptr;
        QTest::keyClick(sheet->amountField()->edit(), Qt::Key_Return);
        return visible<SaleDoneDialog>();
    }
    // Decodes the print job to an image and has the external zbarimg program read it, so that
    // program must be installed. A picture without a readable code gives an empty string. The PNG
    // is overwritten by each call.
    QString qrOf(const QByteArray &job)
    {
        const testing_support::EscposJob decoded = testing_support::decodeEscpos(job);
        EXPECT_TRUE(decoded.valid) << decoded.error.toStdString();
        const QString png = dir.path() + u"/receipt.png"_s;
        EXPECT_TRUE(decoded.image.save(png));
        QProcess zbar;
        zbar.start(u"zbarimg"_s, {u"--raw"_s, u"-q"_s, png});
        EXPECT_TRUE(zbar.waitForFinished(30000));
        return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
    }
    // A failed assertion here leaves only this helper; the calling test runs on.
    void expectOneServerInvoice(const Sale &sale)
    {
        const QJsonArray rows = server(u"/rest/v1/orders?select=id,total,device_seq&id=eq."_s + sale.id());
        ASSERT_EQ(rows.size(), 1) << sale.id().toStdString();
        // Totals are compared in whole hundredths, 11.50 as 1150, so binary fractions in either
        // double cannot make equal amounts differ.
        EXPECT_EQ(std::llround(rows.at(0).toObject().value("total").toDouble() * 100), std::llround(sale.total() * 100));
        // The second query goes by device and sequence number, which also finds the same sale
        // stored again under another id; the query by id alone would miss that.
        EXPECT_EQ(server(u"/rest/v1/orders?select=id&device_seq=eq."_s + QString::number(sale.value(u"device_seq"_s).toInteger()) +
                         u"&device_id=eq."_s + sale.value(u"device_id"_s).toString())
                      .size(),
                  1);
    }
    // Ends in the light theme, so the steps after a picture run in the same theme as those before
    // it.
    void shots(const QString &name)
    {
        testing_support::useTheme(Brightness::light);
        screenshot(name + u"_light"_s);
        testing_support::useTheme(Brightness::dark);
        screenshot(name + u"_dark"_s);
        testing_support::useTheme(Brightness::light);
    }

    PosScreen *pos = nullptr;
    testing_support::PrinterListener printer;
    QString token;
    QTemporaryDir dir;
    // Never reset between scans, so time stamps keep rising through a whole test, as a real
    // keyboard's would.
    quint64 clock = 500000;
};

TEST_F(PosSale, ScanPayCashOnline)
{
    // The branch linked to e-invoicing: the sale comes back reported, with the authority's QR.
    ASSERT_EQ(app.bo.request("POST", "/rest/v1/rpc/zatca_save_profile",
                             QJsonObject{{"p_branch", *services().branchId()}, {"p", testing_support::einvoiceProfile()}}, token)
                  .status,
              200);
    ASSERT_EQ(app.bo.request("POST", "/functions/v1/zatca-einvoice",
                             QJsonObject{{"device_id", services().api().deviceId()}, {"action", "onboard"},
                                         {"branch_id", *services().branchId()}, {"otp", "123456"}},
                             token).status,
              200);
    // The till learns of the link made on the server through this sync. It has to come before the
    // sale, which is expected to end as reported.
    ASSERT_TRUE(runTask(services().syncNow()));
    ASSERT_TRUE(business().zatcaActive());
    const Product p = sellable();
    const double before = serverStock(p.id);
    ASSERT_EQ(localStock(p.id), before);
    ASSERT_TRUE(pos->wide());
    ASSERT_NE(panel(), nullptr);
    EXPECT_TRUE(panel()->isVisible());
    EXPECT_EQ(panel()->width(), 380);

    scanKeys(*p.barcode);
    ASSERT_EQ(pos->state().cart().size(), 1);
    EXPECT_EQ(pos->state().cart().at(0).productId, p.id);
    shots(u"pos_wide_cart"_s);

    SaleDoneDialog *done = payExact(panel()->payButton());
    ASSERT_NE(done, nullptr);
    // This copy is polled below for a status reached after it was taken, so a Sale has to show the
    // current state of its invoice, not a snapshot.
    const Sale sale = done->sale();
    ASSERT_TRUE(waitUntil([&] { return sale.status() == SaleStatus::synced; }, 30000));
    ASSERT_TRUE(waitUntil([&] { return done->chipStatus() == u"reported"_s; }, 30000));
    EXPECT_EQ(done->title()->text(), u"تم البيع"_s);
    EXPECT_EQ(done->chipStatus(), u"reported"_s);
    EXPECT_FALSE(done->changeLabel()->isVisible()); // paid exactly
    EXPECT_EQ(numberOf(sale.value(u"amount_paid"_s)), sale.total());
    EXPECT_TRUE(pos->state().cart().isEmpty());
    shots(u"pos_done_reported"_s);

    // The receipt at the printer carries the sale's QR; the server holds one invoice of the same total; the
    // stock went down on both sides.
    ASSERT_TRUE(printer.waitForJobs(1, 30000));
    // The fallback text keeps a sale without a QR from matching the empty string that qrOf() gives
    // when nothing could be read.
    EXPECT_EQ(qrOf(printer.jobs().at(0)), sale.zatcaQr().value_or(u"no QR"_s));
    expectOneServerInvoice(sale);
    EXPECT_EQ(serverStock(p.id), before - 1);
    EXPECT_EQ(localStock(p.id), before - 1);

    // "بيع جديد" closes it and the search box has the focus again.
    QTest::mouseClick(done->newSaleButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return window.focusWidget() == pos->search()->edit(); }));
}

TEST_F(PosSale, OfflineSalesQueueAndGoUpOnceEach)
{
    const Product p = sellable();
    const double before = serverStock(p.id);
    // Comes after serverStock(), which needs the back office to answer.
    goOffline();
    QList<Sale> sold;
    for (int i = 0; i < 2; ++i) {
        scanKeys(*p.barcode);
        ASSERT_EQ(pos->state().cart().size(), 1);
        SaleDoneDialog *done = payExact(panel()->payButton());
        ASSERT_NE(done, nullptr);
        const Sale sale = done->sale();
        EXPECT_EQ(sale.status(), SaleStatus::queued);
        EXPECT_EQ(done->chipStatus(), u"queued"_s);
        EXPECT_EQ(done->invoiceLabel()->text(), ltr(sale.value(u"invoice_no"_s).toString()));
        EXPECT_TRUE(sale.value(u"invoice_no"_s).toString().startsWith(u"INV-"_s));
        EXPECT_TRUE(done->receiptButton()->isVisible());
        if (i == 0)
            shots(u"pos_done_queued"_s);
        // The count runs from the start of the test: the first sale waits for 1 job and reads
        // index 0, the second waits for 2 and reads index 1.
        ASSERT_TRUE(printer.waitForJobs(i + 1, 30000));
        EXPECT_EQ(qrOf(printer.jobs().at(i)), sale.phase1().value_or(u"no QR"_s));
        sold << sale;
        QTest::mouseClick(done->newSaleButton(), Qt::LeftButton);
        // Lets the closing of the dialog be handled before the next round, where visible() could
        // otherwise pick up the old one.
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(localStock(p.id), before - 2);
    EXPECT_EQ(services().sales().pendingCount(), 2);

    // Back online: the queue empties to exactly one server invoice per sale, and the stock follows.
    app.bo.start();
    ASSERT_TRUE(runTask(services().connectivity().check()));
    // An empty queue alone is not enough: a sync may still be running when the last sale has gone
    // up, and the stock is compared next.
    ASSERT_TRUE(waitUntil([&] { return services().sales().pendingCount() == 0 && !services().syncing(); }, 60000));
    for (const Sale &s : sold)
        expectOneServerInvoice(s);
    EXPECT_EQ(serverStock(p.id), before - 2);
    // The till already took off both pieces while offline. Taking in the server's figures must not
    // count them again: from 10 it stays at 8.
    ASSERT_TRUE(runTask(services().syncNow()));
    EXPECT_EQ(localStock(p.id), before - 2);
}

// A ledger that cannot be written (a full disk) makes no sale: the till says so and keeps the cart, and the
// next try, once the disk takes it, sells with the next invoice number.
TEST_F(PosSale, ADiskThatWillNotTakeTheSaleKeepsTheCart)
{
    const Product p = sellable();
    goOffline();
    std::optional<testing_support::LedgerBlocker> blocker;
    ASSERT_TRUE(blocker.emplace(services().store().dir(), *services().tenantId()).holding());
    scanKeys(*p.barcode);
    ASSERT_EQ(pos->state().cart().size(), 1);
    // Paid step by step, since payExact() would wait for a done dialog that must not come here.
    QTest::mouseClick(panel()->payButton(), Qt::LeftButton);
    CashSheet *sheet = visible<CashSheet>();
    ASSERT_NE(sheet, nullptr);
    QTest::keyClick(sheet->amountField()->edit(), Qt::Key_Return);
    const QString text = u"تعذر حفظ الفاتورة على الجهاز (القرص ممتلئ أو لا يقبل الكتابة) — لم يتم البيع، حرّر مساحة ثم حاول مرة أخرى"_s;
    ASSERT_TRUE(waitUntil([&] { return snack() == text; }, 30000)) << snack().toStdString();
    EXPECT_EQ(pos->state().cart().size(), 1);
    // A till still marked busy would stand in the way of the second try.
    EXPECT_FALSE(pos->state().busy());
    EXPECT_TRUE(services().sales().sales().isEmpty());
    // If nextSeq() gives 8 here, skipped is 7 and the retried sale must carry 8. Asking for the
    // number therefore must not use it up.
    const qint64 skipped = services().device().nextSeq() - 1;

    blocker.reset();
    // No new scan: the retry sells the cart that the failed attempt left in place.
    SaleDoneDialog *done = payExact(panel()->payButton());
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->sale().value(u"device_seq"_s).toInteger(), skipped + 1);
    EXPECT_TRUE(pos->state().cart().isEmpty());
    EXPECT_EQ(services().sales().sales().size(), 1);
}

TEST_F(PosSale, NarrowBarAndSheet)
{
    window.resize(800, 820);
    shell->resize(window.size());
    QCoreApplication::processEvents();
    ASSERT_FALSE(pos->wide());
    auto *bar = pos->cartBar()->findChild<CartBar *>();
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isVisible());
    const Product p = sellable();
    pos->state().add(p, 2);
    QCoreApplication::processEvents();
    EXPECT_TRUE(bar->isVisible());
    // The bar counts pieces, not lines: one line of two gives 2.
    EXPECT_EQ(bar->items(), 2);
    // Dividing by 100.0 keeps the fraction: two pieces at 1155 halalas make 2310, shown as 23.10.
    EXPECT_EQ(bar->totalText(), money(2 * p.unit().halalas / 100.0, true));
    shots(u"pos_narrow_bar"_s);

    // The sheet: 0.88 of the height; a change in it shows in it and in the bar at once.
    QTest::mouseClick(bar, Qt::LeftButton);
    CartSheet *sheet = visible<CartSheet>();
    ASSERT_NE(sheet, nullptr);
    // The conversion cuts off the fraction: 820 * 0.88 is 721.6, so 721 is expected.
    EXPECT_EQ(sheet->surface()->height(), int(window.height() * 0.88));
    ASSERT_EQ(sheet->panel()->rows().size(), 1);
    QTest::mouseClick(sheet->panel()->rows().at(0)->plusButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet->panel()->rows().at(0)->qtyButton()->text(), u"3"_s);
    EXPECT_EQ(bar->items(), 3);
    shots(u"pos_cart_sheet"_s);

    // Clear empties and closes.
    QTest::mouseClick(sheet->panel()->clearButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !sheet || !sheet->isVisible(); }));
    EXPECT_TRUE(pos->state().cart().isEmpty());
    EXPECT_FALSE(bar->isVisible());

    // Pay closes the sheet, then the checkout opens the cash sheet.
    pos->state().add(p);
    QCoreApplication::processEvents();
    QTest::mouseClick(bar, Qt::LeftButton);
    // Looked up anew because the earlier sheet was closed by the clear button.
    sheet = visible<CartSheet>();
    ASSERT_NE(sheet, nullptr);
    QTest::mouseClick(sheet->panel()->payButton(), Qt::LeftButton);
    CashSheet *cash = visible<CashSheet>();
    ASSERT_NE(cash, nullptr);
    EXPECT_TRUE(noneShown<CartSheet>());
    // Has to be more than the price of one piece, since the change label checked below stays
    // hidden when the exact amount is paid.
    cash->amountField()->setText(u"200"_s);
    shots(u"pos_cash_sheet"_s);
    QTest::keyClick(cash->amountField()->edit(), Qt::Key_Return);
    SaleDoneDialog *done = visible<SaleDoneDialog>();
    ASSERT_NE(done, nullptr);
    EXPECT_TRUE(done->changeLabel()->isVisible());
    QTest::mouseClick(done->newSaleButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
}

TEST_F(PosSale, DialogScreenshots)
{
    pos->state().add(sellable(), 3);
    QCoreApplication::processEvents();
    QTest::mouseClick(panel()->discountButton(), Qt::LeftButton);
    DiscountDialog *d = visible<DiscountDialog>();
    ASSERT_NE(d, nullptr);
    d->valueField()->setText(u"5"_s);
    shots(u"pos_discount_dialog"_s);
    QTest::mouseClick(d->applyButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    QTest::mouseClick(panel()->companyButton(), Qt::LeftButton);
    // The picker is found by its object name instead of its type, so visible() does not fit and
    // the same polling is written out here.
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget *w : window.findChildren<QWidget *>(u"b2bPicker"_s))
            if (w->isVisible())
                return true;
        return false;
    }));
    shots(u"pos_buyer_picker"_s);
}

} // namespace
