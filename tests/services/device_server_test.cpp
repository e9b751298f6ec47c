// Device registration and numbering against the development back office.
#include "core/api.h"
#include "core/platform.h"
#include "core/store.h"
#include "services/device_service.h"
#include "support/backoffice_fixture.h"
#include "support/run_task.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using testing_support::BackOfficeProcess;
using testing_support::runTask;

namespace {

// An Api signed in as one tenant's owner with fixed tokens (no session service needed here).
std::unique_ptr<Api> ownerApi(const BackOfficeProcess &bo, const QString &access)
{
    auto api = std::make_unique<Api>(bo.base(), bo.caCerts());
    // The token is copied into the closure because the parameter is a reference that may end
    // before the first call asks for it.
    api->setTokenProvider([access]() -> QCoro::Task<std::optional<QString>> { co_return access; });
    return api;
}

// Each test starts with a loaded but unregistered device of the demo tenant, in a data folder of
// its own. Registration is left to the test, so its result can be checked.
class DeviceServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        store = LocalStore::openAt(dir.path() + "/tarvo_data");
        api = ownerApi(bo, bo.signInDemo().access);
        device = std::make_unique<DeviceService>(api.get(), store.get());
        // Loading comes first because registration refuses a device that was not loaded, as the
        // last test of this fixture shows.
        runTask(device->load(bo.demoTenantId()));
    }
    QString key() const { return "device_" + bo.demoTenantId(); }

    BackOfficeProcess bo;
    QTemporaryDir dir;
    std::unique_ptr<LocalStore> store;
    std::unique_ptr<Api> api;
    // Declared last and so destroyed first: it is given plain pointers to the Api and the store,
    // which have to outlive it.
    std::unique_ptr<DeviceService> device;
};

TEST_F(DeviceServerTest, RegistersThenNumbersWithoutRepeatsAcrossARestart)
{
    // A default ActionResult is the success value; a failure carries a text instead.
    EXPECT_EQ(runTask(device->registerDevice()), ActionResult());
    ASSERT_TRUE(device->registered());
    ASSERT_TRUE(device->code().has_value());
    const QString code = *device->code();
    // The code must be in the stored document too, since a restart reads it from there.
    EXPECT_EQ(store->readMap(key())->value("code").toString(), code);

    QStringList numbers;
    for (int i = 0; i < 3; ++i)
        numbers << runTask(device->takeSeq()).text;
    EXPECT_EQ(numbers, (QStringList{"INV-" + code + "-000001", "INV-" + code + "-000002", "INV-" + code + "-000003"}));

    // The program restarts and registers again (the server knows no sale of this device yet).
    DeviceService restarted(api.get(), store.get());
    // The second service shares only the store and the Api with the first, so the counter it goes
    // on from is the stored one: 1 to 3 are used and 4 comes next, even after registering again.
    runTask(restarted.load(bo.demoTenantId()));
    EXPECT_EQ(runTask(restarted.registerDevice()), ActionResult());
    EXPECT_EQ(restarted.code(), code);
    EXPECT_EQ(restarted.id(), device->id());
    EXPECT_EQ(runTask(restarted.takeSeq()).text, "INV-" + code + "-000004");
}

TEST_F(DeviceServerTest, TheServersLastSequenceMovesTheCounterUpNeverDown)
{
    // The counter becomes the larger of its own value and the server's last sequence plus one. 41
    // gives 42, which beats 12; 5 gives 6, which loses to 12; 12 gives 13, because number 12 is
    // already used.
    const struct {
        qint64 lastSeq;
        qint64 before;
        qint64 after;
    } cases[] = {{41, 12, 42}, {5, 12, 12}, {12, 12, 13}};
    for (const auto &c : cases) {
        // The document is replaced behind the service's back, so it has to be loaded again before
        // the new counter counts. The id stays the device's own.
        runTask(store->write(key(), QJsonObject{{"id", *device->id()}, {"code", "K1"}, {"next_seq", c.before},
                                                {"registered", true}}));
        runTask(device->load(bo.demoTenantId()));
        // The prepared answer replaces the server's, which makes the last sequence a free choice
        // without any sales being uploaded.
        bo.fault({{"path", "/rest/v1/rpc/app_register_device"}, {"status", 200},
                  {"body", QJsonObject{{"code", "K1"}, {"last_seq", c.lastSeq}}}});
        EXPECT_EQ(runTask(device->registerDevice(u"b-given"_s)), ActionResult());
        EXPECT_EQ(device->nextSeq(), c.after) << c.lastSeq;
        // No branch in the answer: the one passed is kept.
        EXPECT_EQ(device->branchId(), u"b-given"_s);
    }
}

TEST_F(DeviceServerTest, ADeviceIdOfAnotherTenantStartsOverAsANewDevice)
{
    ASSERT_EQ(runTask(device->registerDevice()), ActionResult());
    // Copied now, to be planted in the other tenant's document and compared with the new id at the
    // end.
    const QString idOfA = *device->id();

    // Business B finds A's device id in its own document (a copied data folder, say).
    const auto b = bo.createTenant();
    auto apiB = ownerApi(bo, bo.signIn(b.email, b.password).access);
    LocalStore *s = store.get();
    // The counter starts at 7 so that the return to 1 shows: a new device must not go on with the
    // numbering of the old id.
    runTask(s->write("device_" + b.tenantId, QJsonObject{{"id", idOfA}, {"next_seq", 7}, {"registered", false}}));
    DeviceService deviceB(apiB.get(), s);
    runTask(deviceB.load(b.tenantId));
    EXPECT_EQ(runTask(deviceB.registerDevice()), ActionResult());
    EXPECT_TRUE(deviceB.registered());
    EXPECT_NE(deviceB.id(), idOfA);
    EXPECT_EQ(deviceB.nextSeq(), 1);
    // The new id must also replace the old one on disk, or the next start would load the other
    // tenant's id again.
    EXPECT_EQ(store->readMap("device_" + b.tenantId)->value("id").toString(), deviceB.id());
}

TEST_F(DeviceServerTest, RepeatedOtherTenantAnswersEndWithATextNotALoop)
{
    // A conflict normally makes the service start over with a new id. Twenty such answers in store
    // keep the conflict coming, so the call must give up by itself and return a text.
    bo.fault({{"path", "/rest/v1/rpc/app_register_device"}, {"status", 409}, {"count", 20},
              {"body", QJsonObject{{"message", "device_other_tenant"}}}});
    EXPECT_EQ(runTask(device->registerDevice()).text(), u"تعذر تسجيل الجهاز لهذا النشاط — تواصل مع الدعم"_s);
    EXPECT_FALSE(device->registered());
    // Drops the conflict answers that were not used up, so the next registration reaches the real
    // server and shows that giving up is not final.
    bo.clearFaults();
    EXPECT_EQ(runTask(device->registerDevice()), ActionResult());
}

TEST_F(DeviceServerTest, FailuresLeaveTheDocumentAsItWas)
{
    // A copy of the whole document, so the comparison after both failures covers each field and
    // not just the registered flag.
    const QJsonObject before = *store->readMap(key());
    bo.fault({{"path", "/rest/v1/rpc/app_register_device"}, {"status", 503}});
    EXPECT_EQ(runTask(device->registerDevice()).text(), u"السيرفر غير متاح حالياً — حاول بعد قليل"_s);
    // A 503 is an answer while a stopped server gives none, and the operator gets a different text
    // for each.
    bo.stop();
    EXPECT_EQ(runTask(device->registerDevice()).text(), u"لا يوجد اتصال بالإنترنت"_s);
    EXPECT_EQ(*store->readMap(key()), before);
    EXPECT_FALSE(device->registered());

    // This one is never loaded, so it has no device to register and must say so before the missing
    // server matters.
    DeviceService unloaded(api.get(), store.get());
    EXPECT_EQ(runTask(unloaded.registerDevice()).text(), u"الجهاز غير جاهز"_s);
}

} // namespace
