// The PIN entry by keypad and keyboard, without a session.
#include "features/auth/pin_pad.h"

#include <QKeyEvent>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using pin::PinPad;

namespace {

// Hands a key press straight to the pad, with no need for focus or a shown window. Returns whether
// the pad took the key.
bool key(PinPad &pad, int k, const QString &text)
{
    QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier, text);
    return pad.handleKey(&e);
}

// Finds a keypad button by its exact text, or returns null if there is none.
QPushButton *keyLabelled(PinPad &pad, const QString &text)
{
    for (auto *b : pad.findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

} // namespace

TEST(PinPad, ArabicIndicDigitsFromTheKeyboardEnterAsWestern)
{
    PinPad pad;
    QSignalSpy done(&pad, &PinPad::completed);
    // The key code is 0, so the pad can recognise the digit only by its text.
    for (const char *d : {"١", "٢", "٣", "٤"})
        EXPECT_TRUE(key(pad, 0, QString::fromUtf8(d)));
    // The fourth digit completes the entry by itself, with no confirming key, and the signal
    // carries the digits.
    ASSERT_EQ(done.count(), 1);
    EXPECT_EQ(done.first().first().toString(), u"1234"_s);
}

TEST(PinPad, KeysThatAreNotDigitsPassOn)
{
    PinPad pad;
    EXPECT_FALSE(key(pad, Qt::Key_A, u"a"_s));
    EXPECT_FALSE(key(pad, Qt::Key_Return, u"\r"_s));
    // Text of two characters is not taken, even though both are digits.
    EXPECT_FALSE(key(pad, 0, u"12"_s));
    // A release must not count, or one keystroke could enter its digit twice.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_1, Qt::NoModifier, u"1"_s);
    EXPECT_FALSE(pad.handleKey(&release));
    EXPECT_EQ(pad.digits(), QString());
    // Backspace is taken even with nothing to remove.
    EXPECT_TRUE(key(pad, Qt::Key_Backspace, QString()));
    EXPECT_EQ(pad.digits(), QString());
}

TEST(PinPad, KeypadIsLeftToRightAndBusyTakesNothing)
{
    PinPad pad;
    pad.setLayoutDirection(Qt::RightToLeft);
    pad.resize(360, 420);
    pad.show();
    QPushButton *one = keyLabelled(pad, u"1"_s);
    QPushButton *three = keyLabelled(pad, u"3"_s);
    ASSERT_TRUE(one && three);
    // The pad is set right to left, yet 1 must stay left of 3. Positions are mapped to the pad so
    // that they compare even if the buttons sit in inner widgets.
    EXPECT_LT(one->mapTo(&pad, QPoint()).x(), three->mapTo(&pad, QPoint()).x());

    QSignalSpy done(&pad, &PinPad::completed);
    for (const char *d : {"1", "2", "3", "4"})
        keyLabelled(pad, QString::fromLatin1(d))->click();
    ASSERT_EQ(done.count(), 1);
    pad.setBusy(true);
    keyLabelled(pad, u"5"_s)->click();
    // While busy, Backspace is still reported as taken but removes nothing.
    EXPECT_TRUE(key(pad, Qt::Key_Backspace, QString()));
    EXPECT_EQ(pad.digits(), u"1234"_s);
    pad.setBusy(false);
    keyLabelled(pad, u"5"_s)->click(); // a fifth digit is never taken
    // The pad keeps the four digits after completing and does not clear them by itself, so the
    // fifth finds it full.
    EXPECT_EQ(pad.digits(), u"1234"_s);
    pad.back();
    EXPECT_EQ(pad.digits(), u"123"_s);
}

TEST(PinPad, FailureShakesClearsAndShowsTheText)
{
    PinPad pad;
    pad.press(u"7"_s);
    pad.fail(u"رمز غير صحيح"_s);
    EXPECT_EQ(pad.digits(), QString());
    EXPECT_EQ(pad.error(), u"رمز غير صحيح"_s);
    ASSERT_NE(pad.shakeAnimation(), nullptr);
    // No events are processed after fail(), so the shake must have been started by the call
    // itself.
    EXPECT_EQ(pad.shakeAnimation()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(pad.shakeAnimation()->duration(), 380);
    // Three swings fading to rest.
    EXPECT_NEAR(PinPad::shakeOffset(0), 0, 1e-9);
    // With three swings over the whole run, each lasts 1/3, and its first peak falls a quarter of
    // the way in, at 1/12. The full 10 has by then faded by 1/12, which gives about 9.17.
    EXPECT_NEAR(PinPad::shakeOffset(1.0 / 12), 10 * (1 - 1.0 / 12), 1e-9);
    EXPECT_NEAR(PinPad::shakeOffset(1), 0, 1e-9);
    // The next digit clears the error.
    pad.press(u"1"_s);
    EXPECT_FALSE(pad.error().has_value());
}
