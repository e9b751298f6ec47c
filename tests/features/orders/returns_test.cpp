// Returns end to end against the development back office: from a sale's sheet on the device tab and from a
// server invoice, counted, refused, issued to the authority, printed on a network receipt printer and read
// back from the caught job, the stock restored on the server and on the device after a sync.
#include "orders_shell_case.h"

#include "core/format.h"
#include "features/orders/invoice_list.h"
#include "features/orders/order_detail.h"
#include "features/orders/orders_query.h"
#include "features/orders/return_sheet.h"
#include "features/orders/sale_detail.h"
#include "features/orders/sale_list_model.h"
#include "printing/printer_service.h"
#include "services/connectivity_service.h"
#include "services/shift_service.h"
#include "support/escpos_decoder.h"
#include "support/printer_listener.h"
#include "ui/busy_button.h"
#include "ui/labeled_field.h"

#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QToolButton>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

using testing_support::runTask;
using testing_support::waitUntil;

namespace {

class ReturnsTest : public OrdersShellCase {
protected:
    void SetUp() override
    {
        OrdersShellCase::SetUp();
        PrinterSettings receipt;
        receipt.mode = PrintMode::network;
        receipt.host = u"127.0.0.1"_s;
        receipt.port = printer.port();
        receipt.autoPrint = true;
        runTask(services().printer().save(receipt));
        token = app.bo.signInDemo().access;
    }

    QJsonArray server(const QString &pathAndQuery)
    {
        return app.bo.request("GET", pathAndQuery.toStdString(), QJsonValue::Undefined, token).body.toArray();
    }
    double serverStock(const QString &name)
    {
        return server(u"/rest/v1/products?select=stock_quantity&id=eq."_s + product(name)->id).at(0).toObject().value("stock_quantity").toDouble();
    }
    int creditNotes() { return server(u"/rest/v1/credit_notes?select=id"_s).size(); }

    // The sale's sheet from the device tab, then its return button: the order is read from the server.
    ReturnSheet *returnFromDevice(const Sale &sale)
    {
        DeviceSales *tab = orders()->deviceTab();
        InvoiceList *list = tab->list();
        int row = -1;
        for (int i = 0; i < tab->model()->rowCount(); ++i)
            if (tab->model()->saleAt(i).id() == sale.id())
                row = i;
        EXPECT_GE(row, 0);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(row, 0)).center());
        SaleDetail *d = sheet<SaleDetail>();
        EXPECT_NE(d, nullptr);
        if (!d)
            return nullptr;
        QPushButton *start = button(d, u"startReturn"_s);
        EXPECT_NE(start, nullptr);
        if (!start)
            return nullptr;
        start->click();
        return sheet<ReturnSheet>();
    }
    static int lineOf(ReturnSheet *r, const QString &name)
    {
        const QList<QWidget *> lines = r->findChildren<QWidget *>(u"returnLine"_s);
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i]->findChild<QLabel *>()->text().startsWith(name))
                return i;
        return -1;
    }
    static void press(QAbstractButton *b, int times)
    {
        for (int i = 0; i < times; ++i)
            QTest::mouseClick(b, Qt::LeftButton);
    }
    // The QR code of the last printed job, read by an independent decoder ("" when there is none).
    QString printedQr(int job)
    {
        const testing_support::EscposJob decoded = testing_support::decodeEscpos(printer.jobs().value(job));
        EXPECT_TRUE(decoded.valid) << decoded.error.toStdString();
        const QString png = dir.path() + u"/credit-note.png"_s;
        EXPECT_TRUE(decoded.image.save(png));
        QProcess zbar;
        zbar.start(u"zbarimg"_s, {u"--raw"_s, u"-q"_s, png});
        EXPECT_TRUE(zbar.waitForFinished(30000));
        return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
    }

    testing_support::PrinterListener printer;
    QTemporaryDir dir;
    QString token;
};

TEST_F(ReturnsTest, PartThenTheRestThenARefusalWithStockAndPrint)
{
    linkEinvoicing();
    const double before = serverStock(u"تشيز كيك"_s);
    const Sale sale = sell({{u"تشيز كيك"_s, 3}, {u"قهوة عربية"_s, 1}});
    ASSERT_EQ(sale.status(), SaleStatus::synced);
    // The sale took its three from the server's stock.
    const double sold = serverStock(u"تشيز كيك"_s);
    EXPECT_EQ(sold, before - 3);

    ReturnSheet *r = returnFromDevice(sale);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->findChild<QLabel *>(u"returnTitle"_s)->text(), u"مرتجع من "_s + ltr(sale.value(u"server_invoice_no"_s).toString()));
    ASSERT_EQ(r->lineCount(), 2);
    const int cake = lineOf(r, u"تشيز كيك (مباع 3)"_s);
    ASSERT_GE(cake, 0);

    // Nothing counted, then no reason.
    runTask(r->submit());
    EXPECT_EQ(snack(), u"اختر الأصناف المرتجعة"_s);
    press(r->plusButton(cake), 5);
    EXPECT_EQ(r->countText(cake), u"3"_s);
    press(r->minusButton(cake), 1);
    EXPECT_EQ(r->countText(cake), u"2"_s);
    r->reason()->setText(u"   "_s);
    runTask(r->submit());
    // Said in red under the reason field, clear of the submit button at the sheet's foot.
    EXPECT_EQ(r->reason()->errorText(), u"سبب الإرجاع مطلوب (تشترطه الهيئة)"_s);
    EXPECT_NE(snack(), r->reason()->errorText());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QRect message = r->reason()->findChild<QLabel *>()->geometry().translated(r->reason()->mapTo(r, QPoint()));
    EXPECT_FALSE(message.isEmpty());
    EXPECT_FALSE(message.intersects(r->submitButton()->geometry().translated(r->submitButton()->parentWidget()->mapTo(r, QPoint()))));
    EXPECT_TRUE(r->isVisible());
    r->reason()->setText(u" تالف "_s);
    screenshots(u"orders-return-sheet"_s);

    // No shift is open: the return carries none.
    ASSERT_FALSE(services().shift().current().has_value());
    QMetaObject::invokeMethod(r->submitButton(), "click");
    // The sheet closes and deletes itself once the note is issued, so it is watched through a guard.
    const QPointer<ReturnSheet> shown(r);
    ASSERT_TRUE(waitUntil([&] { return creditNotes() == 1 && (!shown || !shown->isVisible()); }, 30000));
    const QJsonObject note = server(u"/rest/v1/credit_notes?select=id,number,total,zatca_status,zatca_qr,order_id"_s).at(0).toObject();
    EXPECT_EQ(note.value("order_id").toString(), sale.id());
    EXPECT_EQ(note.value("zatca_status").toString(), u"reported"_s);
    ASSERT_TRUE(waitSnack(u"تم المرتجع "_s + ltr(note.value("number").toString()) + u" • "_s + money(note.value("total").toDouble()) +
                          u" "_s + u"⃁"_s));
    const QJsonArray returned = server(u"/rest/v1/returns?select=shift_id,reason,items&order_id=eq."_s + sale.id());
    ASSERT_EQ(returned.size(), 1);
    EXPECT_TRUE(returned.at(0).toObject().value("shift_id").isNull());
    EXPECT_EQ(returned.at(0).toObject().value("reason").toString(), u"تالف"_s);

    // The credit note came out of the receipt printer with the authority's QR.
    ASSERT_TRUE(printer.waitForJobs(1, 20000));
    EXPECT_EQ(printedQr(0), note.value("zatca_qr").toString());

    // The stock is back on the server, and on the device after a sync.
    EXPECT_EQ(serverStock(u"تشيز كيك"_s), sold + 2);
    ASSERT_TRUE(runTask(services().syncNow()));
    EXPECT_EQ(product(u"تشيز كيك"_s)->stockQuantity, sold + 2);
    const QJsonArray moves = server(u"/rest/v1/inventory_logs?select=quantity_change&type=eq.return&order_id=eq."_s + sale.id());
    ASSERT_EQ(moves.size(), 1);
    EXPECT_EQ(moves.at(0).toObject().value("quantity_change").toDouble(), 2);

    // The rest, from the server tab with a shift open; the sheet reloads the list after it.
    const std::optional<Operator> &op = services().session().activeOperator();
    ASSERT_EQ(runTask(services().shift().open(services().branchId(), op->empId, op->empName, 50.0)), ActionResult());
    ui::dismissAllDialogs();
    ServerOrders *tab = serverTab();
    int loads = 0;
    QObject::connect(tab, &ServerOrders::loadStarted, tab, [&] { ++loads; });
    ASSERT_TRUE(loaded(tab));
    InvoiceList *list = tab->list();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    OrderDetail *d = sheet<OrderDetail>();
    ASSERT_NE(d, nullptr);
    button(d, u"startReturn"_s)->click();
    r = sheet<ReturnSheet>();
    ASSERT_NE(r, nullptr);
    press(r->plusButton(lineOf(r, u"تشيز كيك"_s)), 1);
    press(r->plusButton(lineOf(r, u"قهوة عربية"_s)), 1);
    r->reason()->setText(u"العميل غيّر رأيه"_s);
    QMetaObject::invokeMethod(r->submitButton(), "click");
    const QPointer<ReturnSheet> second(r);
    ASSERT_TRUE(waitUntil([&] { return creditNotes() == 2 && (!second || !second->isVisible()); }, 30000));
    ASSERT_TRUE(waitUntil([&] { return loads == 1; }));
    ASSERT_TRUE(printer.waitForJobs(2, 20000));
    EXPECT_EQ(serverStock(u"تشيز كيك"_s), sold + 3);
    const QJsonArray withShift = server(u"/rest/v1/returns?select=shift_id&order=created_at.desc&order_id=eq."_s + sale.id());
    ASSERT_EQ(withShift.size(), 2);
    EXPECT_EQ(withShift.at(0).toObject().value("shift_id").toString(), services().shift().current()->id());

    // Everything is back: the server refuses a third return, the sheet stays open with its counts and reason.
    ASSERT_TRUE(waitUntil([&] { return d->isVisible(); }));
    button(d, u"startReturn"_s)->click();
    r = sheet<ReturnSheet>();
    ASSERT_NE(r, nullptr);
    const int again = lineOf(r, u"تشيز كيك"_s);
    press(r->plusButton(again), 1);
    r->reason()->setText(u"تالف"_s);
    runTask(r->submit());
    EXPECT_TRUE(snack().contains(u"أكثر من المتبقي"_s)) << snack().toStdString();
    EXPECT_TRUE(r->isVisible());
    EXPECT_FALSE(r->busy());
    EXPECT_EQ(r->countText(again), u"1"_s);
    EXPECT_EQ(r->reason()->text(), u"تالف"_s);
    EXPECT_EQ(creditNotes(), 2);
    EXPECT_EQ(serverStock(u"تشيز كيك"_s), sold + 3);
}

TEST_F(ReturnsTest, ABusinessBuyersCreditNoteAwaitingClearanceIsNotPrinted)
{
    linkEinvoicing();
    const std::optional<Customer> firm = customer(u"شركة الأفق للتجارة"_s);
    ASSERT_TRUE(firm.has_value());
    const Sale sale = sell({{u"حبوب قهوة مختصة 250 جم"_s, 2}}, {.customer = firm, .b2b = true});
    ASSERT_EQ(sale.value(u"zatca_status"_s).toString(), u"cleared"_s);
    const std::optional<QJsonObject> row = runTask(::orders::fetchOne(services().api(), sale.id()));
    ASSERT_TRUE(row.has_value());

    struct Case {
        QJsonObject issued; // the authority's answer to the credit note
        bool awaiting;
    };
    for (const Case &c : {Case{QJsonObject{{"status", "reported"}}, true}, Case{{}, false}}) {
        orders();
        auto *r = new ReturnSheet(&window, services(), *row);
        auto open = ui::showModal(r);
        ASSERT_TRUE(waitUntil([&] { return r->isVisible(); }));
        press(r->plusButton(0), 1);
        r->reason()->setText(u"تالف"_s);
        if (c.awaiting)
            app.bo.fault(QJsonObject{{"path", "/functions/v1/zatca-einvoice"}, {"kind", "status"}, {"status", 200}, {"body", c.issued}});
        const int connections = printer.connections();
        runTask(r->submit());
        const QJsonObject note = server(u"/rest/v1/credit_notes?select=number,total&order=created_at.desc&limit=1"_s).at(0).toObject();
        if (c.awaiting) {
            EXPECT_EQ(snack(), u"تم المرتجع "_s + ltr(note.value("number").toString()) + u" — بانتظار اعتماد الهيئة قبل الطباعة"_s);
            EXPECT_EQ(printer.connections(), connections);
        } else {
            // Cleared by the authority: printed.
            EXPECT_EQ(snack(), u"تم المرتجع "_s + ltr(note.value("number").toString()) + u" • "_s + money(note.value("total").toDouble()) +
                                   u" "_s + u"⃁"_s);
            EXPECT_TRUE(printer.waitForJobs(1, 20000));
        }
        r->deleteLater();
    }
}

TEST_F(ReturnsTest, AnIssuingTimeOutStillCountsTheReturn)
{
    const Sale sale = sell({{u"بسبوسة"_s, 2}});
    const std::optional<QJsonObject> row = runTask(::orders::fetchOne(services().api(), sale.id()));
    ASSERT_TRUE(row.has_value());
    orders();
    auto *r = new ReturnSheet(&window, services(), *row);
    auto open = ui::showModal(r);
    ASSERT_TRUE(waitUntil([&] { return r->isVisible(); }));
    press(r->plusButton(0), 2);
    r->reason()->setText(u"تالف"_s);
    // The authority does not answer within the 8 s a retail credit note waits.
    app.bo.fault(QJsonObject{{"path", "/functions/v1/zatca-einvoice"}, {"kind", "delay"}, {"delay_ms", 12000}});
    runTask(r->submit(), 60000);
    const QJsonArray notes = server(u"/rest/v1/credit_notes?select=number,total,zatca_status"_s);
    ASSERT_EQ(notes.size(), 1);
    const QJsonObject note = notes.at(0).toObject();
    EXPECT_EQ(snack(), u"تم المرتجع "_s + ltr(note.value("number").toString()) + u" • "_s + money(note.value("total").toDouble()) + u" "_s +
                           u"⃁"_s);
    ASSERT_TRUE(printer.waitForJobs(1, 20000));
    EXPECT_EQ(printedQr(0), QString()); // printed without a QR
    r->deleteLater();
}

TEST_F(ReturnsTest, WhatOpensNothingAndADismissedSheet)
{
    // A line without a product id cannot be returned from the device.
    orders();
    const QJsonObject bare{{"id", "nosuch"}, {"invoice_no", "INV-00000099"},
                           {"items", QJsonArray{QJsonObject{{"name", "خدمة"}, {"quantity", 1}, {"price", 10}}}}};
    auto *r = new ReturnSheet(&window, services(), bare);
    auto open = ui::showModal(r);
    ASSERT_TRUE(waitUntil([&] { return r->isVisible(); }));
    auto *hint = r->findChild<QLabel *>(u"returnNoLines"_s);
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->text(), u"أصناف هذي الفاتورة بدون رمز منتج — المرتجع من الموقع"_s);
    r->reason()->setText(u"تالف"_s);
    runTask(r->submit());
    EXPECT_EQ(snack(), u"اختر الأصناف المرتجعة"_s);
    r->reject();
    r->deleteLater();

    // A sale not uploaded yet is not on the server.
    const Sale queued = sell({{u"قهوة عربية"_s, 1}}, {.upload = false});
    EXPECT_FALSE(runTask(openReturn(&window, services(), queued.id())));
    EXPECT_EQ(snack(), u"الفاتورة غير موجودة بالسيرفر بعد — ارفعها أولاً"_s);
    EXPECT_TRUE(noneShown<ReturnSheet>());

    // Dismissed while the server makes the return: the return stands, nothing follows it.
    const Sale sale = sell({{u"تشيز كيك"_s, 1}});
    bool opened = false;
    bool result = true;
    auto run = [&]() -> QCoro::Task<> {
        result = co_await openReturn(&window, services(), sale.id());
        opened = true;
    };
    auto task = run();
    r = sheet<ReturnSheet>();
    ASSERT_NE(r, nullptr);
    press(r->plusButton(0), 1);
    r->reason()->setText(u"تالف"_s);
    app.bo.fault(QJsonObject{{"path", "/rest/v1/rpc/create_return"}, {"kind", "delay"}, {"delay_ms", 1500}});
    QMetaObject::invokeMethod(r->submitButton(), "click");
    ASSERT_TRUE(waitUntil([&] { return r->busy(); }));
    QTest::keyClick(r, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return opened; }));
    EXPECT_FALSE(result);
    ASSERT_TRUE(waitUntil([&] { return creditNotes() == 1; }, 20000));
    app.settle();
    EXPECT_FALSE(snack().startsWith(u"تم المرتجع"_s));
    EXPECT_EQ(printer.connections(), 0);

    // Offline nothing opens.
    app.bo.fault(QJsonObject{{"path", "/"}, {"kind", "status"}, {"status", 503}, {"count", 100000}});
    runTask(services().connectivity().check());
    ASSERT_FALSE(services().connectivity().online());
    EXPECT_FALSE(runTask(openReturn(&window, services(), sale.id())));
    EXPECT_EQ(snack(), u"المرتجع يحتاج إنترنت (يُصدر إشعار دائن ويُرسل للهيئة)"_s);
    EXPECT_TRUE(noneShown<ReturnSheet>());
    app.bo.clearFaults();
    runTask(services().connectivity().check());
}

} // namespace

// The answer of a return is lost after the server committed it (the connection drops, and with it the
// network stack's own resends): pressing again gives back the same credit note, not a second one, and the
// stock comes back once.
TEST_F(ReturnsTest, ATryAfterALostAnswerIssuesOneReturn)
{
    const Sale sale = sell({{u"بسبوسة"_s, 2}});
    const double sold = serverStock(u"بسبوسة"_s);
    const std::optional<QJsonObject> row = runTask(::orders::fetchOne(services().api(), sale.id()));
    ASSERT_TRUE(row.has_value());
    orders();
    const QPointer<ReturnSheet> r = new ReturnSheet(&window, services(), *row);
    auto open = ui::showModal(r.data());
    ASSERT_TRUE(waitUntil([&] { return r->isVisible(); }));
    press(r->plusButton(0), 1);
    r->reason()->setText(u"تالف"_s);
    app.bo.fault(QJsonObject{{"path", "/rest/v1/rpc/create_return"}, {"kind", "drop_after"}, {"count", 4}});
    runTask(r->submit(), 60000);
    ASSERT_TRUE(r && r->isVisible()) << "no answer came, so the sheet stays for another try";
    EXPECT_EQ(r->countText(0), u"1"_s);
    EXPECT_EQ(creditNotes(), 1);
    app.bo.clearFaults();

    runTask(r->submit(), 60000);
    EXPECT_TRUE(!r || !r->isVisible());
    const QJsonArray notes = server(u"/rest/v1/credit_notes?select=number,total&order_id=eq."_s + sale.id());
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(server(u"/rest/v1/returns?select=id&order_id=eq."_s + sale.id()).size(), 1);
    EXPECT_EQ(serverStock(u"بسبوسة"_s), sold + 1);
    const QJsonObject note = notes.at(0).toObject();
    EXPECT_EQ(snack(), u"تم المرتجع "_s + ltr(note.value("number").toString()) + u" • "_s + money(note.value("total").toDouble()) +
                           u" "_s + u"⃁"_s);
    if (r)
        r->deleteLater();
}

// A company invoice still awaiting the authority's clearance offers no return; the sheet says why.
TEST_F(ReturnsTest, ACompanyInvoiceAwaitingClearanceSaysWhyInsteadOfOfferingTheReturn)
{
    linkEinvoicing();
    const std::optional<Customer> firm = customer(u"شركة الأفق للتجارة"_s);
    ASSERT_TRUE(firm.has_value());
    // The authority does not answer, so the invoice is not cleared.
    app.bo.fault(QJsonObject{{"path", "/functions/v1/zatca-einvoice"}, {"kind", "status"}, {"status", 503}, {"count", 20}});
    const Sale sale = sell({{u"حبوب قهوة مختصة 250 جم"_s, 1}}, {.customer = firm, .b2b = true});
    app.bo.clearFaults();
    const std::optional<QJsonObject> row = runTask(::orders::fetchOne(services().api(), sale.id()));
    ASSERT_TRUE(row.has_value());
    ASSERT_FALSE(row->value("zatca_status").toString().startsWith(u"cleared"_s));

    orders();
    auto *d = new OrderDetail(&window, services(), *row, {});
    auto open = ui::showModal(d);
    ASSERT_TRUE(waitUntil([&] { return d->isVisible(); }));
    EXPECT_FALSE(actionNames(d).contains(u"startReturn"_s));
    EXPECT_TRUE(notes(d).contains(u"المرتجع بعد اعتماد الهيئة للفاتورة — أرسلها للهيئة أولاً"_s)) << notes(d).join(u" | "_s).toStdString();
    d->reject();
    d->deleteLater();
}
