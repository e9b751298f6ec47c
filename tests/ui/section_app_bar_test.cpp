// The section title bar's sync button: waits while the upload queue is flushed, starts a sync otherwise.
#include "app/app_services.h"
#include "core/api.h"
#include "core/background.h"
#include "services/business_profile.h"
#include "services/sales_service.h"
#include "support/app_harness.h"
#include "support/run_task.h"
#include "ui/section_app_bar.h"
#include "ui/spinner.h"

#include <QToolButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using testing_support::runTask;
using testing_support::waitUntil;

TEST(SectionAppBar, SyncButtonWaitsWhileTheQueueUploads)
{
    testing_support::AppHarness app;
    app.signInDemo();
    app.unlock(app.bo.demoPin());
    AppServices &s = app.services();
    ui::SectionAppBar bar(s.syncStatus(), {.title = u"الفواتير"_s});
    bar.show();
    QToolButton *sync = bar.syncButton();
    EXPECT_EQ(sync->toolTip(), u"مزامنة الآن"_s);
    EXPECT_TRUE(sync->isEnabled());

    // A queued sale whose upload takes a while keeps the queue busy.
    CheckoutInput input;
    CartLine line;
    line.productId = u"p1"_s;
    line.name = u"قهوة"_s;
    line.unit.halalas = 1000;
    line.base = line.unit;
    line.qty = 1;
    input.lines = {line};
    input.paymentMethod = PaymentMethod::cash;
    input.orderType = OrderType::takeaway;
    runTask(s.sales().create(s.api().deviceId(), input, {u"INV-T-000001"_s, 1}, s.business().seller()));
    app.bo.fault({{"path", "/rest/v1/rpc/app_submit_sale"}, {"kind", "delay"}, {"delay_ms", 800}});
    SalesService *sales = &s.sales();
    background::spawn(u"flush"_s, [sales] { return sales->flush(); });
    ASSERT_TRUE(waitUntil([&] { return s.sales().busy(); }));
    EXPECT_FALSE(sync->isEnabled());
    EXPECT_TRUE(sync->findChild<ui::Spinner *>()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return !s.sales().busy(); }));
    EXPECT_TRUE(sync->isEnabled());

    // A press starts a sync without waiting for it.
    sync->click();
    EXPECT_TRUE(waitUntil([&] { return s.syncing(); }, 3000));
    app.settle();
}
