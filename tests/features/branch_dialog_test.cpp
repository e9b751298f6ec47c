// The branch choice: one option per branch, dismissal changes nothing, a choice binds the device.
#include "app/app_services.h"
#include "data/branch.h"
#include "features/auth/branch_dialog.h"
#include "services/catalog_service.h"
#include "services/device_service.h"
#include "support/app_harness.h"
#include "support/run_task.h"
#include "ui/modal_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using testing_support::waitUntil;

// Checks the branch dialog both on its own, built from a given list, and through
// chooseBranchDialog(), which shows it and acts on the answer. The second test starts that
// coroutine without waiting for it, operates the dialog from outside, and learns from a flag that
// the coroutine has finished before it reads the device's branch.
TEST(BranchDialog, EmptyListShowsOnlyTheTitle)
{
    QWidget window;
    window.resize(800, 600);
    window.show();
    // Owned here as well as parented to the window; being declared later, it is deleted first and
    // detaches itself, so the window does not delete it again.
    std::unique_ptr<ui::ModalDialog> d(auth::makeBranchDialog(&window, {}));
    EXPECT_EQ(d->findChildren<QPushButton *>().size(), 0);
    EXPECT_EQ(d->findChild<QLabel *>()->text(), u"اختر فرع هذا الجهاز"_s);
}

TEST(BranchDialog, DismissChangesNothingAndAChoiceBindsTheDevice)
{
    testing_support::AppHarness app;
    app.signInDemo();
    app.unlock(app.bo.demoPin());
    AppServices &s = app.services();
    ASSERT_GE(s.catalog().branches().size(), 2);
    ASSERT_FALSE(s.device().branchId().has_value());
    QWidget window;
    window.resize(800, 600);
    window.show();

    bool done = false;
    // The captures live in this lambda object, not in the coroutine frame, so it must outlive both
    // runs.
    auto choose = [&]() -> QCoro::Task<> {
        co_await chooseBranchDialog(&window, s);
        done = true;
    };
    // The task runs at once up to its first suspension, so the dialog can be looked up on the next
    // line.
    auto first = choose();
    ui::ModalDialog *d = window.findChild<ui::ModalDialog *>(u"branchDialog"_s);
    ASSERT_NE(d, nullptr);
    const auto options = d->findChildren<QPushButton *>(u"branchOption"_s);
    ASSERT_EQ(options.size(), s.catalog().branches().size());
    EXPECT_EQ(options.first()->text(), s.catalog().branches().first().name);
    QTest::keyClick(d, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_FALSE(s.device().branchId().has_value());

    // Left true, the flag would end the second wait immediately.
    done = false;
    auto second = choose();
    ui::ModalDialog *again = nullptr;
    for (auto *c : window.findChildren<ui::ModalDialog *>(u"branchDialog"_s))
        if (c->isVisible())
            again = c;
    ASSERT_NE(again, nullptr);
    const QString chosen = s.catalog().branches().at(1).id;
    again->findChildren<QPushButton *>(u"branchOption"_s).at(1)->click();
    ASSERT_TRUE(waitUntil([&] { return done; }, 20000));
    EXPECT_EQ(s.device().branchId(), chosen);
    app.settle();
}
