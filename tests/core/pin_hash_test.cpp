/*
 * Compares the PIN hashes with published PBKDF2 vectors and with the same digests built step by
 * step, then runs the background hash beside a live event loop. That last test counts timer turns
 * while the task waits and checks that the worker's text equals the one hashPin gives.
 */
#include "build_config.h"
#include "core/pin_hash.h"
#include "support/run_task.h"

#include <QCryptographicHash>
#include <QTimer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using testing_support::runTask;

namespace {

TEST(Pbkdf2, PublishedVectors)
{
    // 64 bytes take two SHA-256 blocks, so both vectors also cover how the blocks are joined.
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

// The hash runs on a worker: the task waits without holding the event loop, which turns (a zero timer
// fires) many times before the hash is done. How long a turn may take is measured in bench/.
TEST(PinHash, BackgroundHashKeepsTheEventLoopTurning)
{
    int turns = 0;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] { ++turns; });
    tick.start();
    QCoro::Task<QString> hashing = hashPinInBackground(u"4321"_s);
    EXPECT_FALSE(hashing.isReady()) << "the hash ran on the calling thread";
    // Stays -1, which fails the last check, unless the coroutine resumes and sets it.
    int turnsBeforeDone = -1;
    // The task and the references come in as parameters, which live in the coroutine's frame;
    // captures would live in the lambda object instead.
    const QString h = runTask([](QCoro::Task<QString> hashing, const int &turns, int &seen) -> QCoro::Task<QString> {
        const QString hex = co_await std::move(hashing);
        // Read at the moment of resuming, so turns after the hash is done do not count.
        seen = turns;
        co_return hex;
    }(std::move(hashing), turns, turnsBeforeDone));
    tick.stop();
    EXPECT_EQ(h, hashPin(u"4321"_s));
    EXPECT_GE(turnsBeforeDone, 3);
}

} // namespace
