/*
 * Exercises the device document and the invoice counter from the local store alone; the Api points
 * at a loopback port and no server is started. Most tests write a document, load it into a
 * service, take numbers and then load a second service from the same store to play a restart. What
 * that second service sees is what really reached the disk. One test carries the numbers on
 * through the sales service to the receipt, and another makes the counter's write fail.
 */
#include "core/api.h"
#include "core/store.h"
#include "printing/receipt_doc.h"
#include "sale_checkout.h"
#include "services/device_service.h"
#include "services/sales_service.h"
#include "support/run_task.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using testing_support::runTask;

namespace {

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        store = LocalStore::openAt(dir.path() + "/tarvo_data");
        device = std::make_unique<DeviceService>(&api, store.get());
    }
    // The assertion ends only this helper, not the test that called it; the test still counts as
    // failed.
    void storeDoc(const QJsonObject &doc) { ASSERT_TRUE(runTask(store->write("device_t1", doc))); }

    QTemporaryDir dir;
    Api api{u"https://127.0.0.1:9/api/db"_s};
    std::unique_ptr<LocalStore> store;
    // Gets plain pointers to the Api and the store, so it is declared after both and destroyed
    // before them.
    std::unique_ptr<DeviceService> device;
};

TEST_F(DeviceTest, NewTenantGetsAnUnregisteredDocumentAtOnce)
{
    int changes = 0;
    // Connected before the load, or the one signal that the load raises would be missed.
    QObject::connect(device.get(), &DeviceService::changed, [&] { ++changes; });
    runTask(device->load("t1"));
    EXPECT_EQ(changes, 1);
    const auto doc = store->readMap("device_t1");
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ(doc->value("id").toString(), device->id());
    // The id is 36 characters of lower-case hex and dashes, without the braces that Qt puts around
    // a UUID by default.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f-]{36}$").match(*device->id()).hasMatch());
    // The code is written as null, not left out, because the server gives it at registration.
    EXPECT_TRUE(doc->value("code").isNull());
    EXPECT_EQ(doc->value("next_seq").toInt(), 1);
    EXPECT_FALSE(doc->value("registered").toBool());
    EXPECT_TRUE(doc->value("branch_id").isNull());
    const QStringList keys = doc->keys();
    // Compared as sets, so the order of the keys does not matter but an extra or missing one does.
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()),
              (QSet<QString>{"id", "code", "next_seq", "registered", "branch_id"}));
    try {
        // Without a code from the server no invoice number can be built, so the call throws and
        // the exception comes out through runTask.
        runTask(device->takeSeq());
        FAIL() << "an unregistered device must not number sales";
    } catch (const std::runtime_error &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), u"أول تشغيل للجهاز يحتاج إنترنت لتسجيله — اتصل ثم أعد المحاولة"_s);
    }
}

TEST_F(DeviceTest, StoredDocumentsLoadLeniently)
{
    // A counter of 0 or -4 loads as 1, and the text "12" as 12. The registered flag must be a real
    // true: the text "true" does not count, and neither does true without a code, as in the third
    // row.
    const struct {
        QJsonObject doc;
        qint64 nextSeq;
        bool registered;
    } cases[] = {
        {{{"id", "d1"}, {"code", "K7"}, {"next_seq", 0}, {"registered", true}}, 1, true},
        {{{"id", "d1"}, {"code", "K7"}, {"next_seq", -4}, {"registered", "true"}}, 1, false},
        {{{"id", "d1"}, {"next_seq", 9}, {"registered", true}}, 9, false},
        {{{"id", "d1"}, {"code", "K7"}, {"next_seq", "12"}, {"registered", true}, {"branch_id", "b2"}}, 12, true},
    };
    for (const auto &c : cases) {
        storeDoc(c.doc);
        runTask(device->load("t1"));
        EXPECT_EQ(device->id(), u"d1"_s);
        EXPECT_EQ(device->nextSeq(), c.nextSeq);
        EXPECT_EQ(device->registered(), c.registered);
        // The expected branch comes from the row itself: none in the first three, b2 in the last.
        EXPECT_EQ(device->branchId(), textOrNone(c.doc.value("branch_id")));
    }
}

TEST(InvoiceNumber, PadsToSixDigitsAndKeepsLonger)
{
    // Six digits is the least width, not a limit: 7 gets five zeros, 999999 fills the width and
    // 1234567 is kept whole.
    EXPECT_EQ(DeviceService::invoiceNumber("K7", 7), u"INV-K7-000007"_s);
    EXPECT_EQ(DeviceService::invoiceNumber("K7", 999999), u"INV-K7-999999"_s);
    EXPECT_EQ(DeviceService::invoiceNumber("K7", 1234567), u"INV-K7-1234567"_s);
}

TEST_F(DeviceTest, NumbersNeverRepeatAcrossARestart)
{
    storeDoc({{"id", "d1"}, {"code", "K7"}, {"next_seq", 5}, {"registered", true}});
    runTask(device->load("t1"));
    // Two calls in a row get consecutive numbers, even before the first write finished.
    auto first = device->takeSeq();
    // The second call is made before the first task is waited for, so each call has to claim its
    // number up front: 5, then 6.
    auto second = device->takeSeq();
    EXPECT_EQ(runTask(std::move(first)), (InvoiceNumber{u"INV-K7-000005"_s, 5}));
    EXPECT_EQ(runTask(std::move(second)), (InvoiceNumber{u"INV-K7-000006"_s, 6}));

    DeviceService restarted(&api, store.get());
    runTask(restarted.load("t1"));
    // Both numbers were counted on disk by the time their tasks ended, so the restarted service
    // goes on with 7.
    EXPECT_EQ(runTask(restarted.takeSeq()).seq, 7);
}

// The sequence is 64-bit all the way: counter, stored sale, the payload sent, the ledger read back after a
// restart and the receipt's number.
TEST_F(DeviceTest, SequencesPastThirtyTwoBitsReachTheStoredSaleWhole)
{
    // The rows sit around the places where a narrower type would break: the largest signed 32-bit
    // value, one above it, and 4294967301, which cut to 32 bits would turn into 5.
    const struct {
        qint64 seq;
        QString text;
    } cases[] = {
        {2147483647, u"INV-K7-2147483647"_s},
        {2147483648, u"INV-K7-2147483648"_s},
        {4294967301, u"INV-K7-4294967301"_s},
        {9007199254740991, u"INV-K7-9007199254740991"_s}, // the largest a JSON number holds exactly
    };
    for (const auto &c : cases) {
        storeDoc({{"id", "d1"}, {"code", "K7"}, {"next_seq", c.seq}, {"registered", true}});
        runTask(device->load("t1"));
        const InvoiceNumber number = runTask(device->takeSeq());
        EXPECT_EQ(number, (InvoiceNumber{c.text, c.seq}));
        // The stored counter is already one ahead. For the last row that is 2 to the power of 53,
        // which a double still holds exactly.
        EXPECT_EQ(intOf(store->readMap("device_t1")->value("next_seq")), c.seq + 1);

        SalesService sales(&api, store.get());
        runTask(sales.load("t1"));
        const Sale sale = runTask(sales.create(u"d1"_s, checkout(u"b1"_s), number, testSeller()));
        EXPECT_EQ(sale.value("device_seq").toInteger(), c.seq);
        EXPECT_EQ(sale.submitPayload().value("device_seq").toInteger(), c.seq);
        EXPECT_EQ(sale.submitPayload().value("order_number").toString(), c.text);

        SalesService restarted(&api, store.get());
        runTask(restarted.load("t1"));
        // The four rows share one ledger, so the list grows with each; the newest sale comes
        // first, and that is this row's sale.
        ASSERT_FALSE(restarted.sales().isEmpty());
        const Sale stored = restarted.sales().first();
        EXPECT_EQ(stored.value("device_seq").toInteger(), c.seq);
        EXPECT_EQ(stored.invoiceNo(), c.text);
        EXPECT_EQ(ReceiptDoc::fromSale(stored).number, c.text);
    }
}

TEST_F(DeviceTest, ACounterThatCannotBeSavedRefusesTheNumber)
{
    storeDoc({{"id", "d1"}, {"code", "K7"}, {"next_seq", 5}, {"registered", true}});
    runTask(device->load("t1"));
    // A folder where the temporary file should go makes the write fail.
    ASSERT_TRUE(QDir().mkpath(store->dir() + "/device_t1.json.tmp"));
    try {
        runTask(device->takeSeq());
        FAIL() << "a number whose counter is not on disk would be handed out again after a restart";
    } catch (const std::runtime_error &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  u"تعذر حفظ عداد الفواتير على الجهاز — لم يُصدر رقم الفاتورة، أعد المحاولة"_s);
    }
    // With the folder gone the temporary file can be made again and the next write goes through.
    ASSERT_TRUE(QDir(store->dir() + "/device_t1.json.tmp").removeRecursively());
    // The refused number is skipped, never reused.
    EXPECT_EQ(runTask(device->takeSeq()).seq, 6);
    DeviceService restarted(&api, store.get());
    runTask(restarted.load("t1"));
    // Number 5 was refused and 6 was given out, so 7 is stored. The gap is accepted because a
    // repeated invoice number would be worse.
    EXPECT_EQ(restarted.nextSeq(), 7);
}

TEST_F(DeviceTest, SetBranchSaves)
{
    runTask(device->load("t1"));
    runTask(device->setBranch("b9"));
    // Read from the store and not from the service, since the branch has to survive a restart.
    EXPECT_EQ(store->readMap("device_t1")->value("branch_id").toString(), u"b9"_s);
}

} // namespace
