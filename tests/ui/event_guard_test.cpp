// The last guard of the program: an exception that reaches the event loop is logged and shown.
#include <QProcess>
#include <gtest/gtest.h>

TEST(EventGuard, AnEscapedExceptionIsShownAndTheProgramGoesOn)
{
    QProcess child;
    child.start(QStringLiteral(TARVO_TEST_BIN_DIR "/event_guard_child"), {});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("delivered 1"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QString::fromUtf8("snack حدث خطأ غير متوقع ولم تكتمل العملية — حاول مرة أخرى"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("amount beyond 64-bit halalas"))) << out.toStdString();
}
