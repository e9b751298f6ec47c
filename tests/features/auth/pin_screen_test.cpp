// The PIN screen in setup and unlock modes against the development back office.
#include "app/app_services.h"
#include "core/api.h"
#include "features/auth/auth_shell.h"
#include "features/auth/pin_pad.h"
#include "features/auth/pin_screen.h"
#include "services/business_profile.h"
#include "services/sales_service.h"
#include "services/session_service.h"
#include "support/app_harness.h"
#include "support/run_task.h"
#include "ui/modal_dialog.h"
#include "ui/snack.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using testing_support::runTask;
using testing_support::waitUntil;

namespace {

// Drives a PinScreen with synthesised key events and button clicks, then checks what its pad and
// frame show and which stage the SessionService has reached. Each test first brings the shared
// harness to the stage it needs, since the screen is built on that session, and only then creates
// the screen inside the window. Input is delivered synchronously, so the pad can be read right
// after typing, while the outcome of a PIN check or a sign-out arrives through the event loop and
// is waited for.
QString arabicIndic(const QString &western)
{
    // The digit of value n stands at index n, so the text passed in must hold digits only:
    // digitValue() is -1 for anything else, which is no valid index.
    static const QString digits = u"٠١٢٣٤٥٦٧٨٩"_s;
    QString out;
    for (QChar c : western)
        out += digits.at(c.digitValue());
    return out;
}

class PinScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QGuiApplication::setLayoutDirection(Qt::RightToLeft);
        window.resize(1000, 800);
    }

    SessionService &session() { return app.services().session(); }
    // Types the digits on the keyboard, as a person would (Arabic-Indic ones too, which QTest cannot).
    void type(PinScreen &s, const QString &digits)
    {
        for (QChar c : digits) {
            // An ASCII "5" becomes Key_0 + 5, which is Key_5. An Arabic-Indic digit gets key 0 and
            // is carried by the event's text alone, so it registers only if the screen reads that
            // text.
            const int key = c.unicode() < 128 ? int(Qt::Key_0) + c.digitValue() : 0;
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
            // The event goes straight to the screen, so keyboard focus does not matter, and its
            // handler has run by the time sendEvent() returns.
            QApplication::sendEvent(&s, &press);
            QApplication::sendEvent(&s, &release);
        }
    }
    // Waits for a visible dialog, because a dismissed one may still be a child of the window. The
    // result is null if none appears in time.
    ui::ModalDialog *openDialog()
    {
        ui::ModalDialog *shown = nullptr;
        waitUntil([&] {
            for (auto *d : window.findChildren<ui::ModalDialog *>())
                if (d->isVisible())
                    shown = d;
            return shown != nullptr;
        });
        return shown;
    }
    // The button is found by its object name. A failed ASSERT here leaves only this helper; the
    // calling test records the failure and runs on.
    void answer(const char *button)
    {
        ui::ModalDialog *d = openDialog();
        ASSERT_NE(d, nullptr);
        d->findChild<QPushButton *>(QString::fromLatin1(button))->click();
    }
    void clickOk() { answer("confirmOk"); }

    // Declared before the window so that it is destroyed after it: the screens are children of the
    // window and use these services.
    testing_support::AppHarness app;
    QWidget window;
};

} // namespace

TEST_F(PinScreenTest, SetupAsksTwiceAndStartsOverOnAMismatch)
{
    const auto tenant = app.bo.createTenant();
    ASSERT_EQ(runTask(session().login(tenant.email, tenant.password)), ActionResult());
    ASSERT_EQ(session().stage(), SessionStage::needsAdminPin);
    auto *s = new PinScreen(app.services(), true, &window);
    window.show();
    EXPECT_EQ(s->frame()->title(), u"اختر رمز PIN للمدير"_s);
    EXPECT_EQ(s->frame()->subtitle(), u"رمز من 4 أرقام لفتح النظام — لا تشاركه"_s);
    EXPECT_EQ(s->otherAccount(), nullptr);

    type(*s, u"1234"_s);
    EXPECT_EQ(s->frame()->title(), u"أعد كتابة الرمز للتأكيد"_s);
    // The fourth digit completes the entry without a confirming key, and the pad is emptied for
    // the repeat.
    EXPECT_EQ(s->pad()->digits(), QString());
    type(*s, u"1235"_s);
    EXPECT_EQ(s->pad()->error(), u"الرمزين غير متطابقين — أعد المحاولة"_s);
    EXPECT_EQ(s->frame()->title(), u"اختر رمز PIN للمدير"_s);
    // The mismatch drops the first entry as well, so the next 1234 counts as a new first entry and
    // has to be typed twice below.
    EXPECT_FALSE(s->first().has_value());
    EXPECT_EQ(s->pad()->digits(), QString());

    type(*s, u"1234"_s);
    type(*s, u"1234"_s);
    ASSERT_TRUE(waitUntil([&] { return session().stage() == SessionStage::unlocked; }));
    EXPECT_EQ(session().activeOperator()->role, Role::admin);
}

TEST_F(PinScreenTest, UnlockRefusalShakesThenArabicDigitsOpen)
{
    app.signInDemo();
    auto *s = new PinScreen(app.services(), false, &window);
    window.show();
    EXPECT_EQ(s->frame()->title(), u"أدخل رمز PIN"_s);
    EXPECT_EQ(s->frame()->subtitle(), session().account()->name());

    // A check that takes a while: keys typed during it are ignored.
    app.bo.fault({{"path", "/rest/v1/rpc/verify_app_pin_v2"}, {"kind", "delay"}, {"delay_ms", 600}});
    type(*s, u"0000"_s);
    ASSERT_TRUE(s->pad()->busy());
    // Both an added digit and a deletion are tried, since either would change the four digits held
    // while the check runs.
    type(*s, u"5"_s);
    QTest::keyClick(s, Qt::Key_Backspace);
    EXPECT_EQ(s->pad()->digits(), u"0000"_s);
    ASSERT_TRUE(waitUntil([&] { return !s->pad()->busy(); }));
    ASSERT_TRUE(s->pad()->error().has_value());
    EXPECT_FALSE(s->pad()->error()->isEmpty());
    EXPECT_EQ(s->pad()->digits(), QString());
    EXPECT_EQ(s->pad()->shakeAnimation()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(session().stage(), SessionStage::locked);

    type(*s, arabicIndic(app.bo.demoPin()));
    ASSERT_TRUE(waitUntil([&] { return session().stage() == SessionStage::unlocked; }));
}

TEST_F(PinScreenTest, OfflineLockoutTextAfterTenWrongTries)
{
    app.signInDemo();
    app.unlock(app.bo.demoPin()); // remembered for offline unlocks
    session().lock();
    app.bo.stop();
    auto *s = new PinScreen(app.services(), false, &window);
    window.show();
    // The wrong PIN must differ from the demo's: 1111 is used if that one is 0000, and 0000
    // otherwise.
    const QString wrong = app.bo.demoPin() == u"0000"_s ? u"1111"_s : u"0000"_s;
    QStringList texts;
    // Ten wrong tries and one more, whose refusal is kept as the lock-out text. Each round waits
    // for the pad, which ignores keys while it is busy.
    for (int i = 0; i < 11; ++i) {
        type(*s, wrong);
        ASSERT_TRUE(waitUntil([&] { return !s->pad()->busy(); }, 20000));
        texts << s->pad()->error().value_or(QString());
    }
    // The refusals name the PIN first, then the lock-out; the right PIN does not open a locked-out device.
    EXPECT_NE(texts.first(), texts.last());
    type(*s, app.bo.demoPin());
    ASSERT_TRUE(waitUntil([&] { return !s->pad()->busy(); }, 20000));
    EXPECT_EQ(session().stage(), SessionStage::locked);
    EXPECT_EQ(s->pad()->error(), texts.last());
}

TEST_F(PinScreenTest, OtherAccountRefusedWhileASaleWaitsThenSignsOut)
{
    app.signInDemo();
    app.unlock(app.bo.demoPin());
    // One sale stays queued on the device.
    app.bo.stop();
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
    runTask(app.services().sales().create(app.services().api().deviceId(), input,
                                          {u"INV-T-000001"_s, 1}, app.services().business().seller()));
    // The refusal below quotes this count, so exactly one sale has to be pending before the screen
    // is tried.
    ASSERT_EQ(app.services().sales().pendingCount(), 1);
    session().lock();

    auto *s = new PinScreen(app.services(), false, &window);
    window.show();
    s->otherAccount()->click();
    clickOk();
    ASSERT_TRUE(waitUntil([&] { return !ui::shownSnack(&window).isEmpty(); }));
    EXPECT_EQ(ui::shownSnack(&window), u"فيه 1 فاتورة ما انرفعت — افتح النظام واتصل بالإنترنت أولاً"_s);
    EXPECT_EQ(session().stage(), SessionStage::locked);
}

TEST_F(PinScreenTest, OtherAccountSignsOutWhenNothingWaits)
{
    app.signInDemo();
    auto *s = new PinScreen(app.services(), false, &window);
    window.show();
    // "No" keeps the session.
    s->otherAccount()->click();
    answer("confirmCancel");
    // Gives the code awaiting the answer a turn to run; without it the stage would be read before
    // an unwanted sign-out could show.
    testing_support::turnEventLoop();
    EXPECT_EQ(session().stage(), SessionStage::locked);

    s->otherAccount()->click();
    clickOk();
    EXPECT_TRUE(waitUntil([&] { return session().stage() == SessionStage::signedOut; }));
}
