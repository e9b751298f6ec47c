#include "build_config.h"
#include "core/pin_hash.h"
#include "support/run_task.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>
#include <limits>

using namespace Qt::StringLiterals;

using testing_support::runTask;

namespace {

TEST(Pbkdf2, PublishedVectors)
{
    EXPECT_EQ(pbkdf2Sha256("passwd", "salt", 1, 64).toHex(),
              QByteArray("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
                         "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"));
    EXPECT_EQ(pbkdf2Sha256("Password", "NaCl", 80000, 64).toHex(),
              QByteArray("4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
                         "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d"));
}

TEST(PinHash, FixedSaltHundredThousandIterationsHex)
{
    const QString h = hashPin(u"1234"_s);
    EXPECT_EQ(h.size(), 64);
    EXPECT_EQ(h, h.toLower());
    EXPECT_EQ(h, QString::fromLatin1(pbkdf2Sha256("1234", build::pinSalt, 100000, 32).toHex()));
    EXPECT_NE(h, hashPin(u"1235"_s));
}

TEST(PinHash, OfflineKeyIsSaltedSha256)
{
    const QString key = offlinePinKey(u"abc"_s, u"salt1"_s);
    EXPECT_EQ(key, QString::fromLatin1(QCryptographicHash::hash("abc:salt1", QCryptographicHash::Sha256).toHex()));
    EXPECT_NE(key, offlinePinKey(u"abc"_s, u"salt2"_s));
}

// The hash runs on a worker: a 1 ms timer on the event loop never waits long meanwhile.
// The longest gap between turns of the event loop while one background hash runs.
qint64 longestStallDuringHash()
{
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 t = clock.elapsed();
        longest = std::max(longest, t - last);
        last = t;
    });
    clock.start();
    tick.start();
    const QString h = runTask(hashPinInBackground(u"4321"_s));
    tick.stop();
    EXPECT_EQ(h, hashPin(u"4321"_s));
    return longest;
}

TEST(PinHash, BackgroundHashKeepsTheEventLoopTurning)
{
    // The best of three runs: a machine busy with other tests can hold back any one of them, but a hash on
    // the UI thread would stall every run for its whole length.
    qint64 best = std::numeric_limits<qint64>::max();
    for (int run = 0; run < 3 && best >= 50; ++run)
        best = std::min(best, longestStallDuringHash());
    EXPECT_LT(best, 50) << "longest stall " << best << " ms";
}

} // namespace
