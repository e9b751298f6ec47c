// The ledger on a disk that fails: a full disk at checkout, and documents damaged on disk.
#include "core/api.h"
#include "core/sales_ledger_db.h"
#include "core/store.h"
#include "sale_checkout.h"
#include "services/alerts_service.h"
#include "services/device_service.h"
#include "support/catalog_set.h"
#include "support/run_task.h"
#include "support/stored_ledger.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

using testing_support::runTask;

namespace {

const QString kTenant = u"t1"_s;

// A data folder on a small file system of its own that the test can fill: a 256 KB tmpfs when the test
// may mount one (root), else a folder where the ledger's temporary file cannot be made, which fails the
// write the same way.
class SmallDisk {
public:
    SmallDisk()
    {
        _path = _dir.path() + u"/disk"_s;
        QDir().mkpath(_path);
        _mounted = ::geteuid() == 0
            && ::mount("tmpfs", QFile::encodeName(_path).constData(), "tmpfs", 0, "size=256k,mode=0700") == 0;
    }
    ~SmallDisk()
    {
        if (_mounted)
            ::umount2(QFile::encodeName(_path).constData(), MNT_DETACH);
    }
    QString path() const { return _path; }

    // Leaves no room for the ledger's next write.
    void fill(const QString &ledgerKey)
    {
        if (!_mounted) {
            QDir().mkpath(_path + QLatin1Char('/') + ledgerKey + u".json.tmp"_s);
            return;
        }
        // Filled block by block to the last page, then one page given back: small documents (the invoice
        // counter) still fit, the ledger does not.
        const QByteArray name = QFile::encodeName(_path + u"/filler"_s);
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        const QByteArray block(4096, 'x');
        off_t size = 0;
        for (ssize_t n; (n = ::write(fd, block.constData(), size_t(block.size()))) > 0;)
            size += n;
        ASSERT_EQ(::ftruncate(fd, size - 4096), 0);
        ::close(fd);
    }
    void free(const QString &ledgerKey)
    {
        QFile::remove(_path + u"/filler"_s);
        QDir(_path + QLatin1Char('/') + ledgerKey + u".json.tmp"_s).removeRecursively();
    }

private:
    QTemporaryDir _dir;
    QString _path;
    bool _mounted = false;
};

class SalesDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        store = LocalStore::openAt(disk.path() + u"/tarvo_data"_s);
        // A registered device, so the invoice counter is the real one.
        ASSERT_TRUE(runTask(store->write(u"device_"_s + kTenant,
                                         QJsonObject{{"id", "dev-1"}, {"code", "D01"}, {"next_seq", 1}, {"registered", true}})));
        device = std::make_unique<DeviceService>(&api, store.get());
        runTask(device->load(kTenant));
        sales = std::make_unique<SalesService>(&api, store.get());
        runTask(sales->load(kTenant));
    }
    Sale sell()
    {
        const InvoiceNumber number = runTask(device->takeSeq());
        return runTask(sales->create(u"dev-1"_s, checkout(u"b1"_s), number, testSeller()));
    }
    QStringList storedNumbers() const
    {
        return testing_support::storedNumbers(store->dir(), kTenant);
    }

    SmallDisk disk;
    Api api{u"https://127.0.0.1:9/api/db"_s};
    std::unique_ptr<LocalStore> store;
    std::unique_ptr<DeviceService> device;
    std::unique_ptr<SalesService> sales;
};

TEST_F(SalesDisk, AFullDiskFailsTheCheckoutAndTheNumberIsNeverUsedAgain)
{
    for (int i = 0; i < 4; ++i)
        sell();
    ASSERT_EQ(storedNumbers().size(), 4);

    disk.fill(u"sales_"_s + kTenant);
    const InvoiceNumber number = runTask(device->takeSeq());
    EXPECT_EQ(number.text, u"INV-D01-000005"_s);
    try {
        runTask(sales->create(u"dev-1"_s, checkout(u"b1"_s), number, testSeller()));
        ADD_FAILURE() << "the sale was reported made";
    } catch (const SaleNotStored &e) {
        EXPECT_EQ(friendlyError(e), u"تعذر حفظ الفاتورة على الجهاز (القرص ممتلئ أو لا يقبل الكتابة) — لم يتم البيع، حرّر مساحة ثم حاول مرة أخرى"_s);
    }
    // Not made: not in the list, not on disk, not counted.
    EXPECT_EQ(sales->sales().size(), 4);
    EXPECT_EQ(sales->pendingCount(), 4);
    EXPECT_EQ(storedNumbers().size(), 4);
    EXPECT_FALSE(storedNumbers().contains(number.text));

    // Room again: the next sale takes the next number, also after a restart.
    disk.free(u"sales_"_s + kTenant);
    const Sale next = sell();
    EXPECT_EQ(next.value("invoice_no").toString(), u"INV-D01-000006"_s);
    DeviceService restarted(&api, store.get());
    runTask(restarted.load(kTenant));
    EXPECT_EQ(restarted.nextSeq(), 7);
    SalesService reloaded(&api, store.get());
    runTask(reloaded.load(kTenant));
    EXPECT_EQ(reloaded.sales().size(), 5);
    EXPECT_EQ(reloaded.sales().first().id(), next.id());
}

// The ledger a former version kept as one document, cut short on disk: it is set aside under the damaged
// name before anything is written over it, every sale that still reads is kept (and so uploaded later), and
// the operator is told.
TEST_F(SalesDisk, ADamagedLedgerIsSetAsideItsReadableSalesAreKeptAndAnAlertSaysSo)
{
    QJsonArray doc;
    for (int i = 1; i <= 5; ++i) { // newest first
        QJsonObject m = sell().toJson();
        m.insert("id", u"old-%1"_s.arg(i));
        doc.append(m);
    }
    const struct {
        int cut;       // bytes cut off the end
        int readable;  // sales that still read whole
    } cases[] = {{1, 5}, {40, 4}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cut);
        QTemporaryDir other;
        const auto docs = LocalStore::openAt(other.path());
        const QByteArray whole = QJsonDocument(doc).toJson(QJsonDocument::Compact);
        QFile f(docs->dir() + u"/sales_"_s + kTenant + u".json"_s);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(whole.chopped(c.cut));
        f.close();

        SalesService reloaded(&api, docs.get());
        runTask(reloaded.load(kTenant));
        ASSERT_EQ(reloaded.sales().size(), c.readable);
        EXPECT_EQ(reloaded.sales().first().id(), u"old-1"_s);
        EXPECT_EQ(reloaded.pendingCount(), c.readable);
        EXPECT_TRUE(docs->wasSetAside(u"sales_"_s + kTenant));
        const QStringList aside = QDir(docs->dir()).entryList({u"sales_t1.json.damaged-*"_s}, QDir::Files);
        ASSERT_EQ(aside.size(), 1);
        QFile copy(docs->dir() + QLatin1Char('/') + aside.first());
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), whole.chopped(c.cut));
        EXPECT_EQ(docs->setAsideNames(), QStringList{u"sales_t1"_s});
        EXPECT_EQ(testing_support::storedSales(docs->dir(), kTenant).size(), c.readable);

        // Loaded again, nothing is moved in twice.
        SalesService again(&api, docs.get());
        runTask(again.load(kTenant));
        EXPECT_EQ(again.sales().size(), c.readable);
    }

    const QList<AppAlert> alerts = AlertsService::unreadableAlerts({u"sales_t1"_s});
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].severity(), u"critical"_s);
    EXPECT_EQ(alerts[0].title(), u"تعذرت قراءة المبيعات المحفوظة على الجهاز"_s);
    EXPECT_EQ(alerts[0].route(), u"/orders"_s);
}

// A ledger database damaged on disk: it is set aside beside the new one, the sales on its sound pages are
// carried over with the stock they take, and the next sale goes into the new ledger.
TEST(SalesDamage, ADamagedLedgerDatabaseIsSetAsideAndWhatReadsIsKept)
{
    QTemporaryDir dir;
    const auto store = LocalStore::openAt(dir.path());
    Api api(u"https://127.0.0.1:9/api/db"_s);
    QStringList made;
    QHash<QString, int> takenBy; // sale id -> the sale's number: it takes that many of product "s<number>"
    {
        SalesService sales(&api, store.get());
        runTask(sales.load(kTenant));
        for (int i = 1; i <= 40; ++i) {
            CheckoutInput in = checkout(u"b1"_s);
            in.stock = {{u"s%1"_s.arg(i), i}};
            made.prepend(runTask(sales.create(u"dev-1"_s, in, {u"INV-D01-%1"_s.arg(i), i}, testSeller())).id());
            takenBy.insert(made.first(), i);
        }
    } // the file closed, its log taken into it
    const QString file = SalesLedgerDb::fileOf(store->dir(), kTenant);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const qint64 pages = f.size() / 4096;
    ASSERT_GT(pages, 4);
    // The last page but one: a page of sales rows in the middle of the table.
    f.seek((pages - 2) * 4096);
    f.write(QByteArray(4096, '\xA5'));
    f.close();

    SalesService reloaded(&api, store.get());
    runTask(reloaded.load(kTenant));
    EXPECT_TRUE(store->wasSetAside(u"sales_"_s + kTenant));
    EXPECT_EQ(QDir(store->dir()).entryList({u"sales_t1.db.damaged-*"_s}, QDir::Files).size(), 1);
    EXPECT_EQ(store->setAsideNames(), QStringList{u"sales_t1"_s});
    const QList<Sale> kept = reloaded.sales();
    EXPECT_GT(kept.size(), 0);
    EXPECT_LT(kept.size(), made.size());
    QStringList keptIds;
    for (const Sale &s : kept)
        keptIds.append(s.id());
    // Those kept are the made ones, still newest first.
    QStringList inOrder = made;
    inOrder.removeIf([&](const QString &id) { return !keptIds.contains(id); });
    EXPECT_EQ(keptIds, inOrder);
    // Each kept sale is unsent: the stock it took still shows taken.
    for (const Sale &s : kept) {
        ASSERT_NE(s.status(), SaleStatus::synced);
        const int i = takenBy.value(s.id());
        EXPECT_EQ(reloaded.uncountedStock().value(u"s%1"_s.arg(i)), i) << s.id().toStdString();
    }

    const Sale next = runTask(reloaded.create(u"dev-1"_s, checkout(u"b1"_s), {u"INV-D01-000041"_s, 41}, testSeller()));
    EXPECT_EQ(testing_support::storedSales(store->dir(), kTenant).size(), kept.size() + 1);
    EXPECT_EQ(reloaded.sales().first().id(), next.id());
}

TEST_F(SalesDisk, DamagedCatalogueAndDeviceDocumentsAreSetAsideToo)
{
    struct Row { QString key; QByteArray bytes; QString title; };
    const QList<Row> rows{
        {u"catalog_"_s + kTenant, "{\"products\":[{\"id\":\"p1\"", u"تعذرت قراءة الأصناف المحفوظة على الجهاز"_s},
        {u"device_"_s + kTenant, "{\"id\":\"dev-1\",\"code\":\"D0", u"تعذرت قراءة بيانات الجهاز المحفوظة"_s},
    };
    for (const Row &r : rows) {
        QFile f(store->dir() + QLatin1Char('/') + r.key + u".json"_s);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(r.bytes);
        f.close();
    }
    testing_support::CatalogSet catalog(&api, store.get());
    runTask(catalog.sync.load(kTenant));
    DeviceService reloaded(&api, store.get());
    runTask(reloaded.load(kTenant)); // writes a fresh device document at once
    for (const Row &r : rows) {
        EXPECT_TRUE(store->wasSetAside(r.key)) << r.key.toStdString();
        const QStringList aside = QDir(store->dir()).entryList({r.key + u".json.damaged-*"_s}, QDir::Files);
        ASSERT_EQ(aside.size(), 1) << r.key.toStdString();
        QFile copy(store->dir() + QLatin1Char('/') + aside.first());
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), r.bytes);
        const QList<AppAlert> alerts = AlertsService::unreadableAlerts({r.key});
        ASSERT_EQ(alerts.size(), 1);
        EXPECT_EQ(alerts[0].title(), r.title);
    }
    EXPECT_TRUE(store->readMap(u"device_"_s + kTenant).has_value());
}

} // namespace
