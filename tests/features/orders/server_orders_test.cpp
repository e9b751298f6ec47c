// The server tab of the orders screen against the development back office: the search as it reaches the
// server, the debounce of typing, the tile and detail of a row, the resend to the authority, and who is
// offered a return.
#include "orders_shell_case.h"

#include "core/clock.h"
#include "core/format.h"
#include "features/orders/invoice_list.h"
#include "features/orders/invoice_tile.h"
#include "features/orders/order_detail.h"
#include "features/orders/order_list_model.h"
#include "features/orders/orders_query.h"
#include "features/orders/sale_detail.h"
#include "ui/empty_state.h"
#include "ui/labeled_field.h"
#include "support/model_check.h"

#include <QLabel>
#include <QMouseEvent>

using namespace Qt::StringLiterals;

using testing_support::runTask;
using testing_support::waitUntil;

namespace {

class ServerOrdersTest : public OrdersShellCase {
protected:
    void TearDown() override
    {
        Clock::set({});
        OrdersShellCase::TearDown();
    }

    // Follows the loads of the tab: how many began and with which search text.
    void follow(ServerOrders *tab)
    {
        QObject::connect(tab, &ServerOrders::loadStarted, tab, [this](const QString &q) {
            ++loads;
            lastQuery = q;
        });
    }
    int shownRows(ServerOrders *tab)
    {
        return tab->list() ? tab->list()->model()->rowCount() : 0;
    }
    // Types the text as one change and waits for the load it causes to end.
    void search(ServerOrders *tab, const QString &text)
    {
        const int before = loads;
        tab->search()->edit()->setText(text);
        ASSERT_TRUE(waitUntil([&] { return loads == before + 1; }));
        ASSERT_TRUE(loaded(tab));
        EXPECT_FALSE(tab->reloadPending());
    }
    OrderDetail *openRow(ServerOrders *tab, int row)
    {
        InvoiceList *list = tab->list();
        EXPECT_NE(list, nullptr);
        if (!list)
            return nullptr;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(row, 0)).center());
        return sheet<OrderDetail>();
    }
    static QString label(QWidget *w, const QString &name)
    {
        auto *l = w->findChild<QLabel *>(name);
        return l ? l->text() : u"(none)"_s;
    }

    int loads = 0;
    QString lastQuery;
};

TEST_F(ServerOrdersTest, SearchCleaningAndOneLoadForQuickTyping)
{
    const std::optional<Customer> hind = customer(u"هند السبيعي"_s);
    const std::optional<Customer> mohammed = customer(u"محمد الأحمدي"_s);
    ASSERT_TRUE(hind && mohammed);
    sell({{u"قهوة عربية"_s, 1}}, {.customer = hind});
    sell({{u"تشيز كيك"_s, 2}}, {.customer = mohammed});
    const Sale third = sell({{u"لاتيه"_s, 1}});

    ServerOrders *tab = serverTab();
    ASSERT_NE(tab, nullptr);
    follow(tab);
    ASSERT_TRUE(loaded(tab));
    EXPECT_EQ(shownRows(tab), 3);
    // Newest first: the last sale heads the list, under the server's own number.
    EXPECT_EQ(tab->list()->model()->index(0, 0).data().toString(), third.value(u"server_invoice_no"_s).toString());
    screenshots(u"orders-server"_s);

    // Five quick keystrokes: one pending reload, then one load with the whole text.
    tab->search()->edit()->setFocus();
    QTest::keyClicks(tab->search()->edit(), u"INV-0"_s);
    EXPECT_EQ(loads, 0);
    EXPECT_TRUE(tab->reloadPending());
    ASSERT_TRUE(waitUntil([&] { return loads == 1; }));
    EXPECT_EQ(lastQuery, u"INV-0"_s);
    ASSERT_TRUE(loaded(tab));
    EXPECT_FALSE(tab->reloadPending());
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(tab->reloadKey(), 1);
    EXPECT_EQ(shownRows(tab), 3);

    struct Case {
        QString typed;
        QString q;
        int rows;
    };
    const QList<Case> cases{
        {u"هند(السبيعي"_s, u"هند السبيعي"_s, 1}, // a bracket between two words searches them with a space between
        {u"  الأحمدي  "_s, u"الأحمدي"_s, 1},
        {u"%%%"_s, QString(), 3},                  // nothing left: the list without the filter
        {u"*هند*,"_s, u"هند"_s, 1},
        {third.value(u"server_invoice_no"_s).toString().toLower(), third.value(u"server_invoice_no"_s).toString().toLower(), 1},
        {u"لا أحد"_s, u"لا أحد"_s, 0},
    };
    for (const Case &c : cases) {
        search(tab, c.typed);
        EXPECT_EQ(lastQuery, c.q) << c.typed.toStdString();
        EXPECT_EQ(shownRows(tab), c.rows) << c.typed.toStdString();
    }
    auto *empty = window.findChild<ui::EmptyState *>(u"ordersEmpty"_s);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(waitUntil([&] { return empty->isVisible(); }));
    EXPECT_EQ(empty->title(), u"لا توجد فواتير"_s);
}

TEST_F(ServerOrdersTest, TheTileFallsBackToTheOrderNumberAndBadTimesShowNow)
{
    const QDateTime now = QDateTime::fromString(u"2026-03-01T09:00:00Z"_s, Qt::ISODate);
    Clock::set([now] { return now; });
    const QJsonObject row{{"id", "x1"},
                          {"order_number", "INV-T01-000031"},
                          {"invoiced_at", "not a time"},
                          {"created_at", QJsonValue::Null},
                          {"total", "31.5"},
                          {"items", QJsonArray{QJsonObject{{"name", "شاي"}, {"qty", 2}, {"price", 7}}}},
                          {"payment_method", "stcpay"}};
    OrderListModel model({row});
    testing_support::checkModel(&model);
    EXPECT_EQ(model.index(0, 0).data().toString(), u"INV-T01-000031"_s);
    const InvoiceTile tile = model.index(0, 0).data(invoiceTileRole).value<InvoiceTile>();
    EXPECT_EQ(tile.subline, ltr(u"2026-03-01  12:00"_s));
    EXPECT_DOUBLE_EQ(tile.total, 31.5);

    orders();
    auto *d = new OrderDetail(&window, services(), row, {});
    auto open = ui::showModal(d);
    ASSERT_TRUE(waitUntil([&] { return d->isVisible(); }));
    EXPECT_EQ(label(d, u"detailNumber"_s), QString());
    EXPECT_EQ(label(d, u"detailMeta"_s), ltr(u"2026-03-01  12:00"_s) + u" • STC Pay"_s);
    EXPECT_EQ(label(d, u"itemText"_s), u"شاي × 2"_s);
    EXPECT_EQ(label(d, u"itemAmount"_s), u"14.00"_s);
    // Not issued yet (no status): sending again is offered.
    EXPECT_EQ(actionNames(d), (QStringList{u"resendEinvoice"_s, u"printShare"_s, u"startReturn"_s}));

    // The sheet opens at three quarters of the window; its handle drags it up to 0.95 and no further.
    EXPECT_DOUBLE_EQ(d->heightShare(), DetailScaffold::openHeight);
    EXPECT_EQ(d->surface()->maximumHeight(), int(window.height() * DetailScaffold::openHeight));
    const auto drag = [&](QEvent::Type type, QPoint at) {
        QMouseEvent e(type, at, d->surface()->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, {});
        QCoreApplication::sendEvent(d->surface(), &e);
    };
    const QPoint grip(d->surface()->width() / 2, 8);
    drag(QEvent::MouseButtonPress, grip);
    drag(QEvent::MouseMove, grip - QPoint(0, 60));
    EXPECT_NEAR(d->heightShare(), DetailScaffold::openHeight + 60.0 / window.height(), 0.01);
    drag(QEvent::MouseMove, grip - QPoint(0, 2000));
    drag(QEvent::MouseButtonRelease, grip - QPoint(0, 2000));
    EXPECT_DOUBLE_EQ(d->heightShare(), DetailScaffold::maxHeight);
    EXPECT_GT(d->surface()->maximumHeight(), int(window.height() * DetailScaffold::openHeight) + 60);
    EXPECT_LE(d->surface()->maximumHeight(), int(window.height() * DetailScaffold::maxHeight));
    d->reject();
    d->deleteLater();
}

TEST_F(ServerOrdersTest, ResendShowsTheStatusAndReloadsTheList)
{
    sell({{u"قهوة عربية"_s, 1}});
    ServerOrders *tab = serverTab();
    follow(tab);
    ASSERT_TRUE(loaded(tab));
    OrderDetail *d = openRow(tab, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(actionNames(d), (QStringList{u"resendEinvoice"_s, u"printShare"_s, u"startReturn"_s}));
    screenshots(u"orders-order-detail"_s);

    // The branch is not linked: the server's status is said in Arabic, never as its code.
    app.bo.fault(QJsonObject{{"path", "/functions/v1/zatca-einvoice"}, {"kind", "delay"}, {"delay_ms", 1500}});
    button(d, u"resendEinvoice"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return d->sending(); }));
    QPushButton *sending = button(d, u"resendEinvoice"_s);
    EXPECT_EQ(sending->text(), u"جاري…"_s);
    EXPECT_FALSE(sending->isEnabled());
    ASSERT_TRUE(waitSnack(u"الفرع غير مربوط بالهيئة — اربطه من شاشة الفوترة الإلكترونية"_s));
    ASSERT_TRUE(waitUntil([&] { return !d->sending() && loads == 1; }));
    EXPECT_EQ(button(d, u"resendEinvoice"_s)->text(), u"إعادة الإرسال للهيئة"_s);

    // An answer without a status.
    app.bo.fault(QJsonObject{{"path", "/functions/v1/zatca-einvoice"}, {"kind", "status"}, {"status", 200}, {"body", QJsonObject{}}});
    button(d, u"resendEinvoice"_s)->click();
    ASSERT_TRUE(waitSnack(u"تم"_s));
    ASSERT_TRUE(waitUntil([&] { return loads == 2; }));

    // Once linked, the invoice is reported; the fresh row replaces the one shown and sending is no longer offered.
    linkEinvoicing();
    button(d, u"resendEinvoice"_s)->click();
    ASSERT_TRUE(waitSnack(u"مُبلّغة للهيئة"_s));
    ASSERT_TRUE(waitUntil([&] { return !d->sending(); }));
    EXPECT_EQ(d->order().value("zatca_status").toString(), u"reported"_s);
    EXPECT_EQ(actionNames(d), (QStringList{u"printShare"_s, u"startReturn"_s}));

    // A failure is told and keeps the row.
    d->reject();
    d->deleteLater();
    ASSERT_TRUE(loaded(tab));
    d = openRow(tab, 0);
    ASSERT_NE(d, nullptr);
    const QJsonObject before = d->order();
    app.bo.fault(QJsonObject{{"path", "/functions/v1/zatca-einvoice"}, {"kind", "status"}, {"status", 409},
                             {"body", QJsonObject{{"message", "الفاتورة مقفلة"}}}});
    runTask(d->resend());
    ASSERT_TRUE(waitSnack(u"الفاتورة مقفلة"_s));
    EXPECT_EQ(d->order(), before);
}

TEST_F(ServerOrdersTest, ABusinessInvoiceAwaitingClearanceIsNotOfferedForPrinting)
{
    linkEinvoicing();
    const std::optional<Customer> firm = customer(u"شركة الأفق للتجارة"_s);
    ASSERT_TRUE(firm.has_value());
    // The authority's answer is lost: the server holds the invoice as pending.
    app.bo.fault(QJsonObject{{"path", "/functions/v1/zatca-einvoice"}, {"kind", "status"}, {"status", 503}, {"count", 4}});
    sell({{u"حبوب قهوة مختصة 250 جم"_s, 1}}, {.customer = firm, .b2b = true});
    app.bo.clearFaults();
    ServerOrders *tab = serverTab();
    ASSERT_TRUE(loaded(tab));
    OrderDetail *d = openRow(tab, 0);
    ASSERT_NE(d, nullptr);
    // Nor is a return: its credit note would reach the authority before the invoice; the sheet says so.
    EXPECT_EQ(notes(d), (QStringList{awaitingClearanceNote(), returnAfterClearanceNote()}));
    EXPECT_EQ(actionNames(d), QStringList{u"resendEinvoice"_s});
    EXPECT_TRUE(label(d, u"detailBuyer"_s).startsWith(u"المشتري: "_s)) << label(d, u"detailBuyer"_s).toStdString();
    EXPECT_TRUE(label(d, u"detailBuyer"_s).contains(u"300987654300003"_s));
    screenshots(u"orders-order-detail-awaiting"_s);

    // Cleared by the authority: printing and the return are offered.
    button(d, u"resendEinvoice"_s)->click();
    ASSERT_TRUE(waitSnack(u"معتمدة"_s));
    ASSERT_TRUE(waitUntil([&] { return !d->sending(); }));
    EXPECT_TRUE(notes(d).isEmpty());
    EXPECT_EQ(actionNames(d), (QStringList{u"printShare"_s, u"startReturn"_s}));
}

// As written, anyone who may open the orders section could issue a credit note from the device tab; the
// return there needs the route "/returns" as on a server invoice.
TEST_F(ServerOrdersTest, AnOperatorWithoutReturnsIsOfferedNoReturnOnEitherTab)
{
    const Sale sale = sell({{u"قهوة عربية"_s, 1}});
    ASSERT_EQ(sale.status(), SaleStatus::synced);
    QString pin;
    for (const QJsonValue &e : app.bo.demo().value("employees").toArray())
        if (e.toObject().value("name").toString() == u"نورة القحطاني"_s)
            pin = e.toObject().value("pin").toString();
    ASSERT_FALSE(pin.isEmpty());
    services().session().lock();
    ASSERT_EQ(runTask(services().session().unlock(pin)), ActionResult());
    app.settle();
    while (shown<ui::ModalDialog>(1500))
        ui::dismissAllDialogs();
    ASSERT_FALSE(services().session().activeOperator()->can(u"/returns"_s));
    ASSERT_TRUE(services().session().activeOperator()->can(u"/invoices"_s));

    auto *local = new SaleDetail(&window, services(), sale);
    auto openLocal = ui::showModal(local);
    ASSERT_TRUE(waitUntil([&] { return local->isVisible(); }));
    EXPECT_FALSE(actionNames(local).contains(u"startReturn"_s)) << actionNames(local).join(u',').toStdString();
    local->reject();
    local->deleteLater();

    const std::optional<QJsonObject> row = runTask(::orders::fetchOne(services().api(), sale.id()));
    ASSERT_TRUE(row.has_value());
    auto *server = new OrderDetail(&window, services(), *row, {});
    auto openServer = ui::showModal(server);
    ASSERT_TRUE(waitUntil([&] { return server->isVisible(); }));
    EXPECT_FALSE(actionNames(server).contains(u"startReturn"_s));
    EXPECT_TRUE(actionNames(server).contains(u"printShare"_s));
    server->reject();
    server->deleteLater();
}

} // namespace
