// The logo cache against the development back office over HTTPS.
#include "core/store.h"
#include "printing/receipt_logo.h"
#include "support/backoffice_fixture.h"
#include "support/frozen_clock.h"
#include "support/public_files.h"
#include "support/run_task.h"

#include <QBuffer>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace testing_support;

namespace {

QByteArray png(int w, int h, qsizetype padTo = 0)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::darkBlue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    // Bytes after the end chunk are ignored by the decoder: a valid picture of exactly the size wanted.
    if (padTo > bytes.size())
        bytes.append(QByteArray(padTo - bytes.size(), '\0'));
    return bytes;
}

class LogoDownload : public ::testing::Test {
protected:
    void SetUp() override
    {
        store = LocalStore::openAt(dir.path());
        ReceiptLogo::setStore(store.get());
        ReceiptLogo::setExtraCa(bo.caCerts());
    }
    void TearDown() override { ReceiptLogo::setStore(nullptr); }

    BackOfficeProcess bo{BackOfficeProcess::Config{false, false}};
    QTemporaryDir dir;
    std::unique_ptr<LocalStore> store;
};

} // namespace

TEST_F(LogoDownload, ConcurrentCallersShareOneDownload)
{
    const QString url = putPublicFile(bo, u"logos/shared.png"_s, png(120, 60));
    // Slow enough that every caller arrives while the first download is in flight.
    bo.fault(QJsonObject{{"path", "/storage/v1/object/public/logos/shared.png"}, {"kind", "delay"}, {"delay_ms", 400}});
    int done = 0;
    QList<std::optional<QImage>> results(3);
    std::vector<QCoro::Task<>> callers;
    for (int i = 0; i < 3; ++i) {
        callers.push_back([](int i, QString url, QList<std::optional<QImage>> &results, int &done) -> QCoro::Task<> {
            results[i] = co_await ReceiptLogo::get(std::move(url));
            ++done;
        }(i, url, results, done));
    }
    ASSERT_TRUE(waitUntil([&] { return done == 3; }, 20000));
    for (const auto &r : results) {
        ASSERT_TRUE(r);
        EXPECT_EQ(r->size(), QSize(120, 60));
    }
    EXPECT_EQ(publicFileHits(bo, u"logos/shared.png"_s), 1);
    const auto stored = store->readMap(u"receipt_logo"_s);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->value(u"url"_s).toString(), url);
    EXPECT_EQ(QByteArray::fromBase64(stored->value(u"b64"_s).toString().toLatin1()), png(120, 60));

    // Later receipts use the image in memory.
    EXPECT_TRUE(runTask(ReceiptLogo::get(url)));
    EXPECT_EQ(publicFileHits(bo, u"logos/shared.png"_s), 1);
}

TEST_F(LogoDownload, SizeCapWithAndWithoutADeclaredLength)
{
    const qsizetype cap = 3 * 1024 * 1024;
    struct Case {
        const char *path;
        qsizetype size;
        bool chunked;
        bool loads;
    } cases[] = {
        {"cap/exact.png", cap, false, true},
        {"cap/over.png", cap + 1, false, false},
        {"cap/exact-chunked.png", cap, true, true},
        {"cap/over-chunked.png", cap + 1, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const QString url = putPublicFile(bo, QString::fromLatin1(c.path), png(50, 50, c.size), u"image/png"_s, c.chunked);
        EXPECT_EQ(runTask(ReceiptLogo::_download(url)).has_value(), c.loads);
    }
}

TEST_F(LogoDownload, FailedAnswersGiveNoLogoAndStoreNothing)
{
    const QString missing = publicFileUrl(bo, u"logos/none.png"_s);
    EXPECT_FALSE(runTask(ReceiptLogo::get(missing)));
    const QString url = putPublicFile(bo, u"logos/broken.png"_s, png(10, 10));
    bo.fault(QJsonObject{{"path", "/storage/v1/object/public/logos/broken.png"}, {"kind", "status"}, {"status", 500}});
    EXPECT_FALSE(runTask(ReceiptLogo::get(url)));
    EXPECT_FALSE(store->readMap(u"receipt_logo"_s));
    // The fault was for one request: the next receipt loads it.
    EXPECT_TRUE(runTask(ReceiptLogo::get(url)));
}

TEST_F(LogoDownload, AnAnswerThatNeverComesTimesOut)
{
    using namespace std::chrono_literals;
    const QString url = putPublicFile(bo, u"logos/slow.png"_s, png(10, 10));
    // The answer would come long after the limit (the server cuts the delay short when it stops).
    bo.fault(QJsonObject{{"path", "/storage/v1/object/public/logos/slow.png"}, {"kind", "delay"}, {"delay_ms", 120000}});
    FrozenClock clock;
    StartedTask<std::optional<QByteArray>> download(ReceiptLogo::_download(url));
    // The request has reached the server, so the connection is open and the wait for the answer has begun
    // once the network thread's word of it has been taken in.
    ASSERT_TRUE(waitUntil([&] { return bo.pendingFaults() == 0; }, 60000));
    waitUntil([] { return false; }, 100);
    clock.advance(9999ms);
    EXPECT_FALSE(waitUntil([&] { return download.done(); }, 200)) << "gave up before the 10 s limit";
    clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return download.done(); }));
    EXPECT_FALSE(download.result());
}

TEST_F(LogoDownload, StoredCopyServesTheNextStartWithoutNetwork)
{
    const QString url = putPublicFile(bo, u"logos/restart.png"_s, png(64, 32));
    const auto run = [&] {
        QProcess child;
        child.start(QStringLiteral(TARVO_TEST_BIN_DIR "/logo_child"), {dir.path(), url, bo.caFile()});
        EXPECT_TRUE(child.waitForFinished(60000));
        return QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    };
    EXPECT_EQ(run(), u"64x32"_s);
    EXPECT_EQ(publicFileHits(bo, u"logos/restart.png"_s), 1);
    bo.stop();
    EXPECT_EQ(run(), u"64x32"_s);
}
