/*
 * Checks the receipt logo cache without a working server: address handling, picture decoding, the
 * copy kept in the local store and the refusal of plain HTTP. Addresses point at a closed local
 * port, so a logo that does appear can only have come from the store or from memory. The fixture
 * lends its store to the cache through a static setter, and each test runs the coroutines to
 * completion before looking at the stored record.
 */
#include "build_config.h"
#include "core/store.h"
#include "printing/receipt_logo.h"
#include "support/printer_listener.h"
#include "support/run_task.h"

#include <QBuffer>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace testing_support;

namespace {

QByteArray png(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

// An https address nobody answers on, so any download attempt fails.
QString deadUrl(const char *path)
{
    return u"https://127.0.0.1:%1/%2"_s.arg(closedPort()).arg(QLatin1String(path));
}

// Same shape as the record the cache reads. The text is taken as it is, so a broken picture can be
// planted.
QJsonObject doc(const QString &url, const QString &b64)
{
    return QJsonObject{{u"url"_s, url}, {u"b64"_s, b64}};
}

// The cache holds only a plain pointer to the store, so TearDown clears it before the store is
// destroyed. The directory is declared first and is therefore removed last, after the store that
// uses it.
class ReceiptLogoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        store = LocalStore::openAt(dir.path());
        ReceiptLogo::setStore(store.get());
    }
    void TearDown() override { ReceiptLogo::setStore(nullptr); }
    QString file() const { return dir.path() + u"/receipt_logo.json"_s; }

    QTemporaryDir dir;
    std::unique_ptr<LocalStore> store;
};

} // namespace

TEST(ReceiptLogoPure, AddressesAndDecoding)
{
    EXPECT_EQ(ReceiptLogo::_abs(u"/media/logo.png"_s),
              QString::fromUtf8(build::webBase) + u"/media/logo.png"_s);
    EXPECT_EQ(ReceiptLogo::_abs(u"https://cdn.example/l.png"_s), u"https://cdn.example/l.png"_s);

    EXPECT_EQ(ReceiptLogo::_decode(png(40, 20))->size(), QSize(40, 20));
    EXPECT_FALSE(ReceiptLogo::_decode(QByteArray("not an image")));
    EXPECT_FALSE(ReceiptLogo::_decode(QByteArray()));
    // A few kilobytes that declare a picture of 25 million pixels are refused unread.
    const QByteArray huge = png(5000, 5000);
    // A single colour compresses well, so the file is small and the refusal below must come from
    // its dimensions.
    EXPECT_LT(huge.size(), 200000);
    EXPECT_FALSE(ReceiptLogo::_decode(huge));
    EXPECT_TRUE(ReceiptLogo::_decode(png(4096, 10)));

    // No address and a blank one both mean no logo. The download itself also turns down plain HTTP
    // and text that is not an address.
    EXPECT_FALSE(runTask(ReceiptLogo::get(std::nullopt)));
    EXPECT_FALSE(runTask(ReceiptLogo::get(u"   "_s)));
    EXPECT_FALSE(runTask(ReceiptLogo::_download(u"http://127.0.0.1/logo.png"_s)));
    EXPECT_FALSE(runTask(ReceiptLogo::_download(u"not an address"_s)));
}

TEST_F(ReceiptLogoTest, StoredCopyIsUsedOfflineAndNotWrittenAgain)
{
    const QString url = deadUrl("stored.png");
    ASSERT_TRUE(runTask(store->write(u"receipt_logo"_s, doc(url, QString::fromLatin1(png(30, 10).toBase64())))));
    const QDateTime written = QFileInfo(file()).lastModified();

    // The padded address must be trimmed to match the stored one. An unchanged modification time
    // then shows that reading did not write the record back.
    const auto logo = runTask(ReceiptLogo::get(u"  "_s + url + u" "_s));
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->size(), QSize(30, 10));
    EXPECT_EQ(QFileInfo(file()).lastModified(), written);

    // Held in memory from now on: the stored copy is no longer needed.
    store->wipe({});
    EXPECT_EQ(runTask(ReceiptLogo::get(url))->size(), QSize(30, 10));
}

TEST_F(ReceiptLogoTest, BadStoredCopyIsDroppedAndFetchedAgain)
{
    // The first text is not base64 at all; the second decodes properly, but to bytes that are no
    // picture. Both must end with an emptied record, which differs from having no record.
    for (const QString &b64 : {u"@@not base64@@"_s, QString::fromLatin1(QByteArray("plain text").toBase64())}) {
        const QString url = deadUrl("bad.png");
        ASSERT_TRUE(runTask(store->write(u"receipt_logo"_s, doc(url, b64))));
        EXPECT_FALSE(runTask(ReceiptLogo::get(url)));
        // The download failed too; the broken copy is gone so it is not trusted again.
        EXPECT_EQ(store->readMap(u"receipt_logo"_s), QJsonObject());
    }
}

TEST_F(ReceiptLogoTest, PlainHttpIsNeverFetched)
{
    PrinterListener server; // counts connections on a plain TCP port
    const QString url = u"http://127.0.0.1:%1/logo.png"_s.arg(server.port());
    EXPECT_FALSE(runTask(ReceiptLogo::get(url)));
    // The condition never holds, so this just runs the event loop for 200 ms and gives a late
    // connection time to be counted.
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(server.connections(), 0);
    EXPECT_FALSE(store->readMap(u"receipt_logo"_s));
}
