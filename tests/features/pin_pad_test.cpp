// The PIN entry by keypad and keyboard, without a session.
#include "features/auth/pin_pad.h"

#include <QKeyEvent>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using pin::PinPad;

namespace {

// Builds a press without modifiers and hands it straight to handleKey, so the result is the pad's
// own answer on whether it took the key, with no focus or window needed.
bool key(PinPad &pad, int k, const QString &text)
{
    QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier, text);
    return pad.handleKey(&e);
}

// Matches the whole label and gives nullptr when no button carries it; callers that click the
// result at once rely on the digit being there.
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
    // The key code is 0, so the digit can only be recognised by the event's text. The fourth digit
    // completes the entry, and the signal carries the Western digits.
    for (const char *d : {"١", "٢", "٣", "٤"})
        EXPECT_TRUE(key(pad, 0, QString::fromUtf8(d)));
    ASSERT_EQ(done.count(), 1);
    EXPECT_EQ(done.first().first().toString(), QStringLiteral("1234"));
}

TEST(PinPad, KeysThatAreNotDigitsPassOn)
{
    PinPad pad;
    EXPECT_FALSE(key(pad, Qt::Key_A, QStringLiteral("a")));
    EXPECT_FALSE(key(pad, Qt::Key_Return, QStringLiteral("\r")));
    // Both characters are digits, but a text longer than one character is not a digit key.
    EXPECT_FALSE(key(pad, 0, QStringLiteral("12")));
    // The release carries the same text as its press; taking both would enter the digit twice.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_1, Qt::NoModifier, QStringLiteral("1"));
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
    QPushButton *one = keyLabelled(pad, QStringLiteral("1"));
    QPushButton *three = keyLabelled(pad, QStringLiteral("3"));
    ASSERT_TRUE(one && three);
    // Both positions are mapped to the pad, so they compare whatever widgets lie between. 1 stays
    // left of 3 although the pad was set right to left.
    EXPECT_LT(one->mapTo(&pad, QPoint()).x(), three->mapTo(&pad, QPoint()).x());

    QSignalSpy done(&pad, &PinPad::completed);
    for (const char *d : {"1", "2", "3", "4"})
        keyLabelled(pad, QString::fromLatin1(d))->click();
    ASSERT_EQ(done.count(), 1);
    pad.setBusy(true);
    keyLabelled(pad, QStringLiteral("5"))->click();
    // While busy, Backspace is still reported as taken but removes nothing: the digits stay 1234.
    EXPECT_TRUE(key(pad, Qt::Key_Backspace, QString()));
    EXPECT_EQ(pad.digits(), QStringLiteral("1234"));
    pad.setBusy(false);
    keyLabelled(pad, QStringLiteral("5"))->click(); // a fifth digit is never taken
    EXPECT_EQ(pad.digits(), QStringLiteral("1234"));
    pad.back();
    EXPECT_EQ(pad.digits(), QStringLiteral("123"));
}

TEST(PinPad, FailureShakesClearsAndShowsTheText)
{
    PinPad pad;
    pad.press(QStringLiteral("7"));
    pad.fail(QString::fromUtf8("رمز غير صحيح"));
    EXPECT_EQ(pad.digits(), QString());
    EXPECT_EQ(pad.error(), QString::fromUtf8("رمز غير صحيح"));
    ASSERT_NE(pad.shakeAnimation(), nullptr);
    EXPECT_EQ(pad.shakeAnimation()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(pad.shakeAnimation()->duration(), 380);
    // Three swings fading to rest.
    EXPECT_NEAR(PinPad::shakeOffset(0), 0, 1e-9);
    // A twelfth of the run is a quarter of the first of three swings, so its peak: 10 faded by
    // 1/12, about 9.17.
    EXPECT_NEAR(PinPad::shakeOffset(1.0 / 12), 10 * (1 - 1.0 / 12), 1e-9);
    EXPECT_NEAR(PinPad::shakeOffset(1), 0, 1e-9);
    // The next digit clears the error.
    pad.press(QStringLiteral("1"));
    EXPECT_FALSE(pad.error().has_value());
}
