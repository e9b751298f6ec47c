// The back office's start-up settings that the tests lean on: the demo's PINs from the build's PIN pool,
// and the rounds of password hashing kept with a database.
#include "support/backoffice_fixture.h"

#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The PIN pool of the build: PIN -> hash.
QHash<QString, QString> pool()
{
    QFile f(QStringLiteral(TARVO_PIN_POOL));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    QHash<QString, QString> out;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (const QList<QByteArray> parts = line.split(' '); parts.size() == 2)
            out.insert(QString::fromLatin1(parts[0]), QString::fromLatin1(parts[1]));
    return out;
}

struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

// Starts the back office with these arguments; a server that starts is stopped once its start-up line is out.
Outcome start(const QStringList &args)
{
    QProcess p;
    p.setProgram(QStringLiteral(TARVO_BACKOFFICE_BIN));
    p.setArguments(args + QStringList{u"--port"_s, u"0"_s});
    p.start();
    EXPECT_TRUE(p.waitForStarted(10000));
    Outcome r;
    while (p.state() == QProcess::Running && !p.canReadLine())
        p.waitForReadyRead(1000);
    r.out = QString::fromUtf8(p.readLine());
    if (p.state() == QProcess::Running) {
        p.terminate();
        EXPECT_TRUE(p.waitForFinished(60000));
    }
    r.exitCode = p.exitCode();
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace

TEST(StartSettings, TheDemosPinsComeFromThePoolAndUnlock)
{
    const QHash<QString, QString> pins = pool();
    ASSERT_GE(pins.size(), 16);
    for (const QString &pin : pins.keys()) {
        // Nothing a test would type as the obviously wrong PIN.
        EXPECT_EQ(QSet<QChar>(pin.begin(), pin.end()).size(), 4) << pin.toStdString();
        EXPECT_NE(pin, u"1234"_s);
    }
    testing_support::BackOfficeProcess bo;
    // Each PIN of the demo and whether it unlocks (an inactive employee's does not).
    QList<std::pair<QString, bool>> demo{{bo.demoPin(), true}};
    for (const QJsonValue &e : bo.demo().value("employees").toArray())
        demo.append({e.toObject().value("pin").toString(), e.toObject().value("is_active").toBool()});
    QSet<QString> distinct;
    const QString token = bo.signInDemo().access;
    for (const auto &[pin, unlocks] : demo) {
        SCOPED_TRACE(pin.toStdString());
        distinct.insert(pin);
        EXPECT_TRUE(pins.contains(pin));
        // The hash the pool holds is the one the server checks the PIN against.
        const auto r = bo.request("POST", "/rest/v1/rpc/verify_app_pin_v2", QJsonObject{{"p_hash", pins.value(pin)}}, token);
        EXPECT_EQ(r.status, 200) << r.raw.toStdString();
        EXPECT_EQ(r.body.toObject().value("ok").toBool(), unlocks) << r.raw.toStdString();
    }
    EXPECT_EQ(distinct.size(), demo.size()) << "every PIN of the demo is its own";
}

TEST(StartSettings, ADatabaseKeepsItsPasswordRoundsAndABadPoolIsRefused)
{
    QTemporaryDir dir;
    const QStringList base{u"--data"_s, dir.path(), u"--db"_s, dir.filePath(u"bo.sqlite"_s), u"--seed-demo"_s,
                           u"--pin-pool"_s, QStringLiteral(TARVO_PIN_POOL)};
    const Outcome first = start(base + QStringList{u"--password-rounds"_s, u"100"_s});
    EXPECT_TRUE(first.out.contains(u"\"demo\""_s)) << first.err.toStdString();
    EXPECT_EQ(start(base + QStringList{u"--password-rounds"_s, u"100"_s}).exitCode, 0);
    // Other rounds could check none of its passwords: it does not start.
    const Outcome other = start(base + QStringList{u"--password-rounds"_s, u"200"_s});
    EXPECT_EQ(other.exitCode, 1);
    EXPECT_TRUE(other.out.isEmpty());
    EXPECT_TRUE(other.err.contains(u"--password-rounds 100"_s)) << other.err.toStdString();
    // Without the setting: the real server's default, which this database was not made with.
    EXPECT_EQ(start(base).exitCode, 1);

    QFile bad(dir.filePath(u"pool.txt"_s));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("1234 not-a-hash\n");
    bad.close();
    const Outcome refused = start({u"--data"_s, dir.path(), u"--db"_s, u":memory:"_s, u"--seed-demo"_s,
                               u"--pin-pool"_s, bad.fileName()});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(u"PIN pool"_s)) << refused.err.toStdString();
}
