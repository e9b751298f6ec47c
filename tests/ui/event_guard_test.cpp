// The last guard of the program: an exception that reaches the event loop is logged and shown.
#include <QProcess>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(EventGuard, AnEscapedExceptionIsShownAndTheProgramGoesOn)
{
    QProcess child;
    child.start(QStringLiteral(TARVO_TEST_BIN_DIR "/event_guard_child"), {});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(u"delivered 1"_s)) << out.toStdString();
    EXPECT_TRUE(out.contains(u"snack حدث خطأ غير متوقع ولم تكتمل العملية — حاول مرة أخرى"_s)) << out.toStdString();
    EXPECT_TRUE(out.contains(u"amount beyond 64-bit halalas"_s)) << out.toStdString();
}
