// The ledger on a disk that fails: a full disk at checkout, and documents damaged on disk.
#include "core/api.h"
#include "core/store.h"
#include "sale_checkout.h"
#include "services/alerts_service.h"
#include "services/catalog_service.h"
#include "services/device_service.h"
#include "support/run_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

using testing_support::runTask;

namespace {

const QString kTenant = QStringLiteral("t1");

// A data folder on a small file system of its own that the test can fill: a 256 KB tmpfs when the test
// may mount one (root), else a folder where the ledger's temporary file cannot be made, which fails the
// write the same way.
class SmallDisk {
public:
    SmallDisk()
    {
        _path = _dir.path() + QStringLiteral("/disk");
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
            QDir().mkpath(_path + QLatin1Char('/') + ledgerKey + QStringLiteral(".json.tmp"));
            return;
        }
        // Filled block by block to the last page, then one page given back: small documents (the invoice
        // counter) still fit, the ledger does not.
        const QByteArray name = QFile::encodeName(_path + QStringLiteral("/filler"));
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
        QFile::remove(_path + QStringLiteral("/filler"));
        QDir(_path + QLatin1Char('/') + ledgerKey + QStringLiteral(".json.tmp")).removeRecursively();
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
        store = LocalStore::openAt(disk.path() + QStringLiteral("/tarvo_data"));
        // A registered device, so the invoice counter is the real one.
        ASSERT_TRUE(runTask(store->write(QStringLiteral("device_") + kTenant,
                                         QJsonObject{{"id", "dev-1"}, {"code", "D01"}, {"next_seq", 1}, {"registered", true}})));
        device = std::make_unique<DeviceService>(&api, store.get());
        runTask(device->load(kTenant));
        sales = std::make_unique<SalesService>(&api, store.get());
        runTask(sales->load(kTenant));
    }
    Sale sell()
    {
        const auto [number, seq] = runTask(device->takeSeq());
        return runTask(sales->create(QStringLiteral("dev-1"), checkout(QStringLiteral("b1")), {number, int(seq)}, testSeller()));
    }
    QStringList storedNumbers() const
    {
        QStringList out;
        for (const QJsonValue &v : store->readList(QStringLiteral("sales_") + kTenant).value_or(QJsonArray()))
            out.append(v.toObject().value("invoice_no").toString());
        return out;
    }

    SmallDisk disk;
    Api api{QStringLiteral("https://127.0.0.1:9/api/db")};
    std::unique_ptr<LocalStore> store;
    std::unique_ptr<DeviceService> device;
    std::unique_ptr<SalesService> sales;
};

TEST_F(SalesDisk, AFullDiskFailsTheCheckoutAndTheNumberIsNeverUsedAgain)
{
    for (int i = 0; i < 4; ++i)
        sell();
    ASSERT_EQ(storedNumbers().size(), 4);

    disk.fill(QStringLiteral("sales_") + kTenant);
    const auto [number, seq] = runTask(device->takeSeq());
    EXPECT_EQ(number, QStringLiteral("INV-D01-000005"));
    try {
        runTask(sales->create(QStringLiteral("dev-1"), checkout(QStringLiteral("b1")), {number, int(seq)}, testSeller()));
        ADD_FAILURE() << "the sale was reported made";
    } catch (const SaleNotStored &e) {
        EXPECT_EQ(friendlyError(e), QString::fromUtf8("تعذر حفظ الفاتورة على الجهاز (القرص ممتلئ أو لا يقبل الكتابة) — لم يتم البيع، حرّر مساحة ثم حاول مرة أخرى"));
    }
    // Not made: not in the list, not on disk, not counted.
    EXPECT_EQ(sales->sales().size(), 4);
    EXPECT_EQ(sales->pendingCount(), 4);
    EXPECT_EQ(storedNumbers().size(), 4);
    EXPECT_FALSE(storedNumbers().contains(number));

    // Room again: the next sale takes the next number, also after a restart.
    disk.free(QStringLiteral("sales_") + kTenant);
    const Sale next = sell();
    EXPECT_EQ(next.value("invoice_no").toString(), QStringLiteral("INV-D01-000006"));
    DeviceService restarted(&api, store.get());
    runTask(restarted.load(kTenant));
    EXPECT_EQ(restarted.nextSeq(), 7);
    SalesService reloaded(&api, store.get());
    runTask(reloaded.load(kTenant));
    EXPECT_EQ(reloaded.sales().size(), 5);
    EXPECT_EQ(reloaded.sales().first().id(), next.id());
}

// A document cut short on disk is set aside before anything is written over it, and the operator is told.
TEST_F(SalesDisk, ADamagedLedgerIsSetAsideBeforeTheNextSaleAndAnAlertSaysSo)
{
    for (int i = 0; i < 5; ++i)
        sell();
    const QString file = store->dir() + QStringLiteral("/sales_") + kTenant + QStringLiteral(".json");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const QByteArray whole = f.readAll();
    ASSERT_TRUE(f.resize(whole.size() - 1)); // one byte cut
    f.close();

    SalesService reloaded(&api, store.get());
    runTask(reloaded.load(kTenant));
    EXPECT_TRUE(reloaded.sales().isEmpty());
    EXPECT_TRUE(store->wasSetAside(QStringLiteral("sales_") + kTenant));
    const QStringList aside = QDir(store->dir()).entryList({QStringLiteral("sales_t1.json.damaged-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    QFile copy(store->dir() + QLatin1Char('/') + aside.first());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), whole.chopped(1));

    // The next sale writes a new ledger; the copy with the five unsent sales stays beside it.
    const auto [number, seq] = runTask(device->takeSeq());
    runTask(reloaded.create(QStringLiteral("dev-1"), checkout(QStringLiteral("b1")), {number, int(seq)}, testSeller()));
    EXPECT_EQ(storedNumbers(), QStringList{number});
    EXPECT_EQ(QDir(store->dir()).entryList({QStringLiteral("sales_t1.json.damaged-*")}, QDir::Files), aside);
    EXPECT_EQ(store->setAsideNames(), QStringList{QStringLiteral("sales_t1")});

    const QList<AppAlert> alerts = AlertsService::unreadableAlerts({QStringLiteral("sales_t1")});
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].severity(), QStringLiteral("critical"));
    EXPECT_EQ(alerts[0].title(), QString::fromUtf8("تعذرت قراءة المبيعات المحفوظة على الجهاز"));
    EXPECT_EQ(alerts[0].route(), QStringLiteral("/orders"));
}

TEST_F(SalesDisk, DamagedCatalogueAndDeviceDocumentsAreSetAsideToo)
{
    struct Row { QString key; QByteArray bytes; QString title; };
    const QList<Row> rows{
        {QStringLiteral("catalog_") + kTenant, "{\"products\":[{\"id\":\"p1\"", QString::fromUtf8("تعذرت قراءة الأصناف المحفوظة على الجهاز")},
        {QStringLiteral("device_") + kTenant, "{\"id\":\"dev-1\",\"code\":\"D0", QString::fromUtf8("تعذرت قراءة بيانات الجهاز المحفوظة")},
    };
    for (const Row &r : rows) {
        QFile f(store->dir() + QLatin1Char('/') + r.key + QStringLiteral(".json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(r.bytes);
        f.close();
    }
    CatalogService catalog(&api, store.get());
    runTask(catalog.load(kTenant));
    DeviceService reloaded(&api, store.get());
    runTask(reloaded.load(kTenant)); // writes a fresh device document at once
    for (const Row &r : rows) {
        EXPECT_TRUE(store->wasSetAside(r.key)) << r.key.toStdString();
        const QStringList aside = QDir(store->dir()).entryList({r.key + QStringLiteral(".json.damaged-*")}, QDir::Files);
        ASSERT_EQ(aside.size(), 1) << r.key.toStdString();
        QFile copy(store->dir() + QLatin1Char('/') + aside.first());
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), r.bytes);
        const QList<AppAlert> alerts = AlertsService::unreadableAlerts({r.key});
        ASSERT_EQ(alerts.size(), 1);
        EXPECT_EQ(alerts[0].title(), r.title);
    }
    EXPECT_TRUE(store->readMap(QStringLiteral("device_") + kTenant).has_value());
}

} // namespace
