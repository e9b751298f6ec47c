// The branch choice: one option per branch, dismissal changes nothing, a choice binds the device.
#include "app/app_services.h"
#include "data/branch.h"
#include "features/auth/branch_dialog.h"
#include "services/business_profile.h"
#include "services/device_service.h"
#include "support/app_harness.h"
#include "support/ink_probe.h"
#include "support/run_task.h"
#include "ui/modal_dialog.h"

#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using testing_support::waitUntil;

TEST(BranchDialog, EmptyListShowsOnlyTheTitle)
{
    QWidget window;
    window.resize(800, 600);
    window.show();
    // The dialog is declared after its parent window, so it is destroyed first and takes itself
    // off the window's children. The window then does not delete it a second time.
    std::unique_ptr<ui::ModalDialog> d(auth::makeBranchDialog(&window, {}));
    EXPECT_EQ(d->findChildren<QPushButton *>().size(), 0);
    EXPECT_EQ(d->findChild<QLabel *>()->text(), u"اختر فرع هذا الجهاز"_s);
}

TEST(BranchDialog, OptionsStartAtTheReadingStart)
{
    // Both themes are drawn because the text is found by its contrast with the background.
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        ink_probe::applyTheme(b);
        QWidget window;
        window.resize(800, 600);
        window.show();
        std::unique_ptr<ui::ModalDialog> d(auth::makeBranchDialog(
            &window, {Branch(QJsonObject{{u"id"_s, u"b1"_s}, {u"name"_s, u"الفرع الرئيسي — الروضة"_s}}),
                      Branch(QJsonObject{{u"id"_s, u"b2"_s}, {u"name"_s, u"فرع العليا"_s}})}));
        d->show();
        QCoreApplication::processEvents();
        const auto options = d->findChildren<QPushButton *>(u"branchOption"_s);
        ASSERT_EQ(options.size(), 2);
        for (QPushButton *o : options) {
            // A button hardly wider than its text would pass or fail the checks below whatever its
            // alignment.
            ASSERT_GT(o->width(), 2 * o->fontMetrics().horizontalAdvance(o->text())) << "the option spans the dialog";
            const QImage image = o->grab().toImage();
            // The background colour is sampled in the middle, two pixels from the top, where no
            // text is expected. Ink is what differs from it.
            const QRect ink = ink_probe::inkBounds(image, image.pixelColor(image.width() / 2, 2));
            ASSERT_FALSE(ink.isEmpty());
            // The name ends at the right, the padding away from the edge, like every other list.
            EXPECT_GT(ink.right(), image.width() - 1 - 24) << o->text().toStdString();
            // With the check above, a 600 pixel wide option needs its text to end past x = 575 and
            // to start past x = 200. Text that began at the left would fail here.
            EXPECT_GT(ink.left(), image.width() / 3) << o->text().toStdString();
        }
    }
    // The loop ends in the dark theme, so the light one is put back for the tests that follow.
    ink_probe::applyTheme(Brightness::light);
}

TEST(BranchDialog, DismissChangesNothingAndAChoiceBindsTheDevice)
{
    testing_support::AppHarness app;
    app.signInDemo();
    app.unlock(app.bo.demoPin());
    AppServices &s = app.services();
    // The second choice below takes the branch at index 1, so there must be at least two.
    ASSERT_GE(s.business().branches().size(), 2);
    // The device must start unbound, or the check after Escape would prove nothing.
    ASSERT_FALSE(s.device().branchId().has_value());
    QWidget window;
    window.resize(800, 600);
    window.show();

    bool done = false;
    // Sets done only once the dialog's task has finished, which gives the test something to wait
    // on. The coroutine reaches its captures through the lambda, so choose must outlive both runs.
    auto choose = [&]() -> QCoro::Task<> {
        co_await chooseBranchDialog(&window, s);
        done = true;
    };
    // A QCoro task runs at once up to its first suspension, so the dialog can be looked up right
    // after this call.
    auto first = choose();
    ui::ModalDialog *d = window.findChild<ui::ModalDialog *>(u"branchDialog"_s);
    ASSERT_NE(d, nullptr);
    const auto options = d->findChildren<QPushButton *>(u"branchOption"_s);
    ASSERT_EQ(options.size(), s.business().branches().size());
    EXPECT_EQ(options.first()->text(), s.business().branches().first().name);
    QTest::keyClick(d, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_FALSE(s.device().branchId().has_value());

    // Left at true from the first run, it would let the second wait pass at once.
    done = false;
    auto second = choose();
    ui::ModalDialog *again = nullptr;
    // The dismissed dialog may still be among the window's children under the same name, so the
    // visible one is taken.
    for (auto *c : window.findChildren<ui::ModalDialog *>(u"branchDialog"_s))
        if (c->isVisible())
            again = c;
    ASSERT_NE(again, nullptr);
    const QString chosen = s.business().branches().at(1).id;
    // Relies on the options following the order of branches(): button 1 stands for the branch at
    // index 1.
    again->findChildren<QPushButton *>(u"branchOption"_s).at(1)->click();
    ASSERT_TRUE(waitUntil([&] { return done; }, 20000));
    // An empty optional never equals a string, so this also fails if no branch was bound.
    EXPECT_EQ(s.device().branchId(), chosen);
    app.settle();
}
