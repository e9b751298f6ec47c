// The device tab of the orders screen against the development back office: the empty state, the pending
// banner and its upload-now button, the actions a sale's detail sheet offers by its state, its notes, and
// the retry and resend from the sheet.
#include "orders_shell_case.h"

#include "core/clock.h"
#include "core/format.h"
#include "features/orders/invoice_list.h"
#include "features/orders/sale_detail.h"
#include "features/orders/sale_list_model.h"
#include "services/connectivity_service.h"
#include "ui/empty_state.h"
#include "ui/card.h"

#include <QLabel>

using namespace Qt::StringLiterals;

using testing_support::runTask;
using testing_support::waitUntil;

namespace {

class DeviceSalesTest : public OrdersShellCase {
protected:
    void TearDown() override
    {
        Clock::set({});
        OrdersShellCase::TearDown();
    }

    // The server answers nothing but 503 until the faults are cleared: the device counts it as offline.
    void serverGone()
    {
        app.bo.fault(QJsonObject{{"path", "/"}, {"kind", "status"}, {"status", 503}, {"count", 100000}});
        runTask(services().connectivity().check());
        ASSERT_FALSE(services().connectivity().online());
    }
    void serverBack()
    {
        app.bo.clearFaults();
        ASSERT_TRUE(runTask(services().connectivity().check()));
        app.settle();
    }

    // Opens the detail sheet of a sale and waits for it.
    SaleDetail *openDetail(const Sale &sale)
    {
        auto *d = new SaleDetail(&window, services(), sale);
        task = ui::showModal(d);
        EXPECT_TRUE(waitUntil([&] { return d->isVisible(); }));
        return d;
    }
    void closeDetail(SaleDetail *d)
    {
        d->reject();
        d->deleteLater();
        QCoreApplication::processEvents();
    }

    std::optional<QCoro::Task<int>> task;
};

TEST_F(DeviceSalesTest, EmptyThenTheBannerWithTheOldestAgeAndTheUploadButton)
{
    DeviceSales *tab = orders()->deviceTab();
    ASSERT_NE(tab, nullptr);
    EXPECT_TRUE(tab->empty());
    auto *empty = window.findChild<ui::EmptyState *>(u"deviceSalesEmpty"_s);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->title(), u"ما فيه فواتير من هذا الجهاز بعد"_s);
    EXPECT_FALSE(tab->banner()->isVisible());
    screenshots(u"orders-device-empty"_s);

    // Two sales kept on the device, three hours and one hour old.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    Clock::set([now] { return now.addSecs(-3 * 3600); });
    const Sale oldest = sell({{u"قهوة عربية"_s, 2}}, {.upload = false});
    Clock::set([now] { return now.addSecs(-3600); });
    sell({{u"تشيز كيك"_s, 1}, {u"ماء معدني"_s, 3}}, {.upload = false});
    Clock::set([now] { return now; });
    emit services().sales().changed();
    QCoreApplication::processEvents();

    EXPECT_FALSE(tab->empty());
    EXPECT_TRUE(tab->banner()->isVisible());
    EXPECT_EQ(tab->model()->rowCount(), 2);
    EXPECT_EQ(tab->model()->saleAt(1).id(), oldest.id());
    EXPECT_EQ(tab->bannerText(), u"2 فاتورة بانتظار الرفع — أقدمها "_s + ago(now.addSecs(-3 * 3600), now) + u"\n"_s +
                                     u"مهلة الهيئة 24 ساعة من وقت البيع."_s);
    EXPECT_EQ(tab->uploadButton()->text(), u"ارفع الآن"_s);
    EXPECT_TRUE(tab->uploadButton()->isEnabled());
    screenshots(u"orders-device"_s);

    serverGone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(tab->uploadButton()->isEnabled());
    EXPECT_EQ(tab->uploadButton()->text(), u"ارفع الآن"_s);
    app.bo.clearFaults();
    ASSERT_TRUE(runTask(services().connectivity().check()));
    // The return of the server starts a sync that flushes the queue; let it end.
    app.settle();
    Clock::set([now] { return now; });

    // While a flush runs the button reads "جاري…" and takes no press.
    const Sale third = sell({{u"بسبوسة"_s, 1}}, {.upload = false});
    ASSERT_EQ(services().sales().pendingCount(), 1);
    app.bo.fault(QJsonObject{{"path", "/rest/v1/rpc/app_submit_sale"}, {"kind", "delay"}, {"delay_ms", 2500}});
    QTest::mouseClick(tab->uploadButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return services().sales().busy(); }));
    // The tab follows the service at the end of the turn.
    QCoreApplication::processEvents();
    EXPECT_EQ(tab->uploadButton()->text(), u"جاري…"_s);
    EXPECT_FALSE(tab->uploadButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !services().sales().busy(); }, 30000));
    EXPECT_EQ(third.status(), SaleStatus::synced);
    // The tab follows at the end of the turn the flush ended in.
    EXPECT_TRUE(waitUntil([&] { return !tab->banner()->isVisible(); }));
    // A sync the upload's end starts may hold the button a moment longer.
    EXPECT_TRUE(waitUntil([&] { return tab->uploadButton()->text() == u"ارفع الآن"_s && tab->uploadButton()->isEnabled(); }));

    // The refresh uploads what waits, then reads back the e-invoice states; its indicator shows meanwhile.
    const Sale fourth = sell({{u"بسبوسة"_s, 1}}, {.upload = false});
    app.bo.fault(QJsonObject{{"path", "/rest/v1/rpc/app_submit_sale"}, {"kind", "delay"}, {"delay_ms", 1000}});
    auto refresh = tab->refresh();
    EXPECT_TRUE(tab->refreshing());
    EXPECT_TRUE(window.findChild<QWidget *>(u"refreshIndicator"_s)->isVisible());
    ASSERT_TRUE(waitUntil([&] { return !tab->refreshing(); }, 30000));
    EXPECT_FALSE(window.findChild<QWidget *>(u"refreshIndicator"_s)->isVisible());
    EXPECT_EQ(fourth.status(), SaleStatus::synced);
    EXPECT_EQ(services().sales().pendingCount(), 0);
}

// The tab reads every sale: while another tab is shown it does not follow the sales, and it catches up as it
// is shown again.
TEST_F(DeviceSalesTest, FollowsTheSalesOnlyWhileSeen)
{
    OrdersScreen *screen = orders();
    DeviceSales *tab = screen->deviceTab();
    sell({{u"قهوة عربية"_s, 1}}, {.upload = false});
    QCoreApplication::processEvents();
    ASSERT_EQ(tab->model()->rowCount(), 1);

    screen->tabs()->setCurrentIndex(1);
    QCoreApplication::processEvents();
    ASSERT_FALSE(tab->isVisible());
    sell({{u"تشيز كيك"_s, 1}}, {.upload = false});
    QCoreApplication::processEvents();
    EXPECT_EQ(tab->model()->rowCount(), 1);

    screen->tabs()->setCurrentIndex(0);
    EXPECT_EQ(tab->model()->rowCount(), 2);
    EXPECT_EQ(tab->bannerText().left(tab->bannerText().indexOf(u" "_s)), u"2"_s);
}

TEST_F(DeviceSalesTest, TheActionsOfASaleFollowItsState)
{
    linkEinvoicing();
    orders();
    const std::optional<Customer> firm = customer(u"شركة الأفق للتجارة"_s);
    ASSERT_TRUE(firm.has_value());
    struct Case {
        const char *what;
        QString status;
        std::optional<QString> zatca;
        bool company;
        QStringList actions;
    };
    const QList<Case> cases{
        {"failed", u"failed"_s, std::nullopt, false, {u"retryUpload"_s, u"printShare"_s}},
        {"queued", u"queued"_s, std::nullopt, false, {u"printShare"_s}},
        {"synced and reported", u"synced"_s, u"reported"_s, false, {u"printShare"_s, u"startReturn"_s}},
        {"synced, reported with warnings", u"synced"_s, u"reported_warnings"_s, false, {u"printShare"_s, u"startReturn"_s}},
        {"synced, not final", u"synced"_s, u"pending"_s, false, {u"resendEinvoice"_s, u"printShare"_s, u"startReturn"_s}},
        {"synced, no status", u"synced"_s, std::nullopt, false, {u"resendEinvoice"_s, u"printShare"_s, u"startReturn"_s}},
        {"company awaiting clearance", u"synced"_s, u"reported"_s, true, {}},
        {"company queued, awaiting", u"queued"_s, std::nullopt, true, {}},
        {"company cleared", u"synced"_s, u"cleared"_s, true, {u"printShare"_s, u"startReturn"_s}},
    };
    Sale sale = sell({{u"قهوة عربية"_s, 1}}, {.upload = false});
    for (const Case &c : cases) {
        sale.set(u"status"_s, c.status);
        sale.set(u"zatca_status"_s, c.zatca ? QJsonValue(*c.zatca) : QJsonValue(QJsonValue::Null));
        sale.set(u"is_b2b"_s, c.company);
        SaleDetail *d = openDetail(sale);
        EXPECT_EQ(actionNames(d), c.actions) << c.what;
        const bool awaiting = c.company && !c.zatca.value_or(QString()).startsWith(u"cleared"_s);
        EXPECT_EQ(notes(d).contains(awaitingClearanceNote()), awaiting) << c.what;
        // An uploaded company invoice awaiting clearance says why it offers no return.
        EXPECT_EQ(notes(d).contains(returnAfterClearanceNote()), awaiting && c.status == u"synced"_s) << c.what;
        if (QString(c.what) == u"company awaiting clearance"_s)
            screenshots(u"orders-sale-detail-awaiting"_s);
        closeDetail(d);
    }
}

TEST_F(DeviceSalesTest, NotesAndLinesOfTheSheet)
{
    Sale sale = sell({{u"قهوة عربية"_s, 2}}, {.upload = false});
    sale.set(u"last_error"_s, u"الصنف غير موجود"_s);
    sale.set(u"status"_s, u"failed"_s);
    sale.set(u"items"_s, QJsonArray{QJsonObject{{"name", "شاي"}, {"price", 7}},
                                    QJsonObject{{"name", "كيك"}, {"quantity", "2"}, {"price", "11.5"}}});
    SaleDetail *d = openDetail(sale);
    EXPECT_EQ(notes(d), QStringList{u"الصنف غير موجود"_s});
    QStringList lines;
    for (QLabel *l : d->findChildren<QLabel *>(u"itemText"_s))
        lines << l->text();
    QStringList amounts;
    for (QLabel *l : d->findChildren<QLabel *>(u"itemAmount"_s))
        amounts << l->text();
    EXPECT_EQ(lines, (QStringList{u"شاي × 0"_s, u"كيك × 2"_s}));
    EXPECT_EQ(amounts, (QStringList{u"7.00"_s, u"23.00"_s}));
    QStringList totals;
    for (QLabel *l : d->findChildren<QLabel *>(u"totalLabel"_s))
        totals << l->text();
    EXPECT_EQ(totals, (QStringList{u"قبل الضريبة"_s, u"الضريبة"_s, u"الإجمالي"_s})); // no discount row for 0
    closeDetail(d);

    // Synced: the upload error is no longer shown; a server total that differs from the printed one is.
    sale.set(u"status"_s, u"synced"_s);
    sale.set(u"zatca_status"_s, u"reported"_s);
    sale.set(u"discount_amount"_s, 1.5);
    sale.set(u"total_mismatch"_s, 50.5);
    d = openDetail(sale);
    EXPECT_EQ(notes(d), QStringList{u"تنبيه: الإجمالي بالسيرفر "_s + money(sale.total()) + u" يختلف عن المطبوع 50.50 — أعد طباعة الفاتورة"_s});
    bool discountRow = false;
    for (QLabel *l : d->findChildren<QLabel *>(u"totalLabel"_s))
        discountRow = discountRow || l->text() == u"الخصم"_s;
    EXPECT_TRUE(discountRow);
    closeDetail(d);
    sale.set(u"total_mismatch"_s, QJsonValue::Null);
    d = openDetail(sale);
    EXPECT_TRUE(notes(d).isEmpty());
    closeDetail(d);
}

TEST_F(DeviceSalesTest, RetryAndResendFromTheSheet)
{
    app.bo.fault(QJsonObject{{"path", "/rest/v1/rpc/app_submit_sale"}, {"kind", "status"}, {"status", 422},
                             {"body", QJsonObject{{"message", "سعر غير مقبول"}}}});
    const Sale sale = sell({{u"قهوة عربية"_s, 1}});
    ASSERT_EQ(sale.status(), SaleStatus::failed);

    // The tile in the list opens the sheet.
    InvoiceList *list = orders()->deviceTab()->list();
    ASSERT_TRUE(waitUntil([&] { return list->isVisible(); }));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    auto *d = sheet<SaleDetail>();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->sale().id(), sale.id());
    EXPECT_EQ(notes(d), QStringList{u"سعر غير مقبول"_s});

    // A retry that is refused again shows the sale's error.
    app.bo.fault(QJsonObject{{"path", "/rest/v1/rpc/app_submit_sale"}, {"kind", "status"}, {"status", 422},
                             {"body", QJsonObject{{"message", "سعر غير مقبول"}}}});
    button(d, u"retryUpload"_s)->click();
    ASSERT_TRUE(waitSnack(u"سعر غير مقبول"_s));
    EXPECT_EQ(sale.status(), SaleStatus::failed);
    // Then it goes up, and the open sheet follows the record.
    button(d, u"retryUpload"_s)->click();
    ASSERT_TRUE(waitSnack(u"تم الرفع"_s));
    EXPECT_EQ(sale.status(), SaleStatus::synced);
    ASSERT_TRUE(waitUntil([&] { return actionNames(d).contains(u"resendEinvoice"_s); }));
    EXPECT_EQ(actionNames(d), (QStringList{u"resendEinvoice"_s, u"printShare"_s, u"startReturn"_s}));
    EXPECT_TRUE(notes(d).isEmpty());

    // The branch is not linked: the invoice stays waiting, and the message says so.
    button(d, u"resendEinvoice"_s)->click();
    ASSERT_TRUE(waitSnack(u"بانتظار التوقيع"_s));
    linkEinvoicing();
    button(d, u"resendEinvoice"_s)->click();
    ASSERT_TRUE(waitSnack(u"مُبلّغة للهيئة"_s));
    ASSERT_TRUE(waitUntil([&] { return !actionNames(d).contains(u"resendEinvoice"_s); }));
    screenshots(u"orders-sale-detail"_s);
}

} // namespace
