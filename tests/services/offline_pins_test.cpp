/*
 * Checks how a PIN confirmed online unlocks the till offline, and when it is refused. A test
 * remembers an operator under a PIN hash, moves a clock of its own and checks the hash again,
 * comparing the operator or the exact refusal text. The secrets go to a store in memory, which the
 * tests read directly and can make drop writes or refuse long values. Tries are counted across
 * calls, so the order of the checks within a test matters.
 */
#include "core/clock.h"
#include "core/pin_hash.h"
#include "core/secure_box.h"
#include "services/offline_pins.h"
#include "support/memory_secret_backend.h"
#include "support/run_task.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using testing_support::runTask;

namespace {

// Ends where the number of tries left is appended, so tests compare either the start of the text
// or the text plus a number.
const QString kWrongText = u"رمز غير صحيح (أو لم يُستخدم على هذا الجهاز مع الإنترنت من قبل) • باقي "_s;
const QString kLockedText = u"تم إيقاف الدخول 30 دقيقة بعد 10 محاولات خاطئة"_s;
const QString kStaleText = u"مرّ أكثر من 30 يوم بدون اتصال — اتصل بالإنترنت لتأكيد الرمز"_s;

class OfflinePinsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto backend = std::make_unique<MemorySecretBackend>();
        // The plain pointer is taken before the backend is moved into the box, which owns it from
        // then on. It stays valid only as long as the box lives.
        secrets = backend.get();
        box = std::make_unique<SecureBox>(std::move(backend));
        pins = std::make_unique<OfflinePins>(box.get());
        pins->setDeviceSalt(u"install-salt"_s);
        now = QDateTime(QDate(2024, 3, 1), QTime(9, 0));
        // The closure reads the member at each call, so assigning a new time in a test moves the
        // clock for the service at once.
        Clock::set([this] { return now; });
    }
    // The clock is shared by the whole program and its closure points into this fixture, so it
    // must be reset before the fixture is gone.
    void TearDown() override { Clock::set({}); }

    // The offline check: the operator it unlocks as, else the refusal text.
    struct Checked {
        std::optional<Operator> op;
        QString error;
    };
    // Folds the two ways a check can end into one value: the operator is filled in through the
    // reference, and it is returned only when the result is a success.
    Checked checked(const QString &pinHash, const std::optional<QString> &tenant)
    {
        Operator op;
        if (const ActionResult unlocked = runTask(pins->check(pinHash, tenant, op)); !unlocked)
            return {std::nullopt, unlocked.text()};
        return {op, QString()};
    }

    Operator cashier() const { return Operator::fromJson({{"role", "cashier"}, {"emp_id", "e1"}, {"emp_name", "علي"}}); }

    MemorySecretBackend *secrets = nullptr;
    std::unique_ptr<SecureBox> box;
    std::unique_ptr<OfflinePins> pins;
    QDateTime now;
    const QString hash = u"aa11"_s;
    const QString tenantA = u"tenant-a"_s;
};

TEST_F(OfflinePinsTest, KeepsOnlyTheSaltedKeyAndAcceptsWithinThirtyDays)
{
    runTask(pins->remember(hash, cashier(), tenantA));
    const QString stored = secrets->values.value("pins");
    EXPECT_FALSE(stored.contains(hash));
    // The entry is filed under a key made from the hash and the device salt, so the hash itself
    // does not appear in the stored text.
    EXPECT_TRUE(stored.contains(offlinePinKey(hash, "install-salt")));

    // Age counts in whole days: 30 days and 23 hours is still 30 and passes, and the hour added
    // further down makes it 31.
    now = now.addDays(30).addSecs(23 * 3600);
    auto ok = checked(hash, tenantA);
    ASSERT_TRUE(ok.op.has_value());
    EXPECT_EQ(ok.op->empName, u"علي"_s);
    EXPECT_EQ(ok.op->role, Role::cashier);

    now = now.addSecs(3600); // 31 days after the online unlock
    auto stale = checked(hash, tenantA);
    EXPECT_FALSE(stale.op.has_value());
    EXPECT_EQ(stale.error, kStaleText);
    // A stale PIN uses up a try like a wrong one. The count is 1 because the good check before it
    // left none.
    EXPECT_EQ(QJsonDocument::fromJson(secrets->values.value("pin_attempts").toUtf8()).object().value("n").toInt(), 1);
}

TEST_F(OfflinePinsTest, AnotherTenantsPinIsRefusedLikeAnUnknownOne)
{
    runTask(pins->remember(hash, cashier(), tenantA));
    // Another tenant, no tenant and an empty tenant all get the wrong-PIN text, so the answer does
    // not tell that the PIN is known for someone else.
    for (const std::optional<QString> &tenant : {std::optional<QString>(u"tenant-b"_s),
                                                 std::optional<QString>(), std::optional<QString>(QString())}) {
        auto r = checked(hash, tenant);
        EXPECT_FALSE(r.op.has_value());
        EXPECT_TRUE(r.error.startsWith(kWrongText)) << r.error.toStdString();
    }
    // The same PIN with another installation's salt is not found either.
    pins->setDeviceSalt(u"other-salt"_s);
    EXPECT_FALSE(checked(hash, tenantA).op.has_value());
}

TEST_F(OfflinePinsTest, TenWrongTriesLockOutForThirtyMinutes)
{
    runTask(pins->remember(hash, cashier(), tenantA));
    // Each wrong try reports what is left: 9 after the first, down to 1 after the ninth.
    for (int i = 1; i <= 9; ++i) {
        auto r = checked(u"bad"_s, tenantA);
        EXPECT_EQ(r.error, kWrongText + QString::number(10 - i));
    }
    // Nine wrong tries do not lock yet; the tenth does, and its own answer is already the lock
    // text.
    EXPECT_FALSE(runTask(pins->lockedOutText()).has_value());
    EXPECT_EQ(checked(u"bad"_s, tenantA).error, kLockedText);

    // The minutes shown are the full minutes left plus one. At once 1800 seconds are left, giving
    // 30 + 1 = 31; a second later 1799 give 29 + 1 = 30; with 30 seconds left it is 0 + 1 = 1. At
    // 1800 seconds the lock is over.
    const struct {
        int secondsLater;
        std::optional<QString> text;
    } cases[] = {
        {0, u"الجهاز موقوف مؤقتاً — حاول بعد 31 دقيقة"_s},
        {1, u"الجهاز موقوف مؤقتاً — حاول بعد 30 دقيقة"_s},
        {29 * 60 + 30, u"الجهاز موقوف مؤقتاً — حاول بعد 1 دقيقة"_s},
        {1800, std::nullopt},
    };
    // Each row counts from this moment, not from the row before it.
    const QDateTime lockedAt = now;
    for (const auto &c : cases) {
        now = lockedAt.addSecs(c.secondsLater);
        EXPECT_EQ(runTask(pins->lockedOutText()), c.text) << c.secondsLater;
    }
    // After the lock-out the count starts again; a success clears it.
    EXPECT_EQ(checked(u"bad"_s, tenantA).error, kWrongText + "9");
    EXPECT_TRUE(checked(hash, tenantA).op.has_value());
    // A success removes the entry altogether instead of storing a zero.
    EXPECT_FALSE(secrets->values.contains("pin_attempts"));
}

// With the protected store dropping every write, the tries of this run still count and lock.
TEST_F(OfflinePinsTest, AFailingStoreCannotResetTheLockOut)
{
    // Remembered before the writes start to fail, because the good PIN is needed again at the end.
    runTask(pins->remember(hash, cashier(), tenantA));
    secrets->failWrites = true;
    for (int i = 1; i <= 9; ++i)
        EXPECT_EQ(checked(u"bad"_s, tenantA).error, kWrongText + QString::number(10 - i));
    EXPECT_EQ(checked(u"bad"_s, tenantA).error, kLockedText);
    // Nothing about the tries reached the store, so the lock seen here can only come from what the
    // service holds in memory.
    EXPECT_FALSE(secrets->values.contains("pin_attempts"));
    EXPECT_EQ(runTask(pins->lockedOutText()), u"الجهاز موقوف مؤقتاً — حاول بعد 31 دقيقة"_s);
    // One second before the end the lock still holds and shows one minute; the next second opens
    // it.
    now = now.addSecs(1799);
    EXPECT_EQ(runTask(pins->lockedOutText()), u"الجهاز موقوف مؤقتاً — حاول بعد 1 دقيقة"_s);
    now = now.addSecs(1);
    EXPECT_FALSE(runTask(pins->lockedOutText()).has_value());
    // A good PIN still opens and clears the count of this run.
    EXPECT_EQ(checked(u"bad"_s, tenantA).error, kWrongText + "9");
    EXPECT_TRUE(checked(hash, tenantA).op.has_value());
    // The count is back at 9 left, so the success also cleared the tries held in memory.
    EXPECT_EQ(checked(u"bad"_s, tenantA).error, kWrongText + "9");
}

TEST_F(OfflinePinsTest, ForgetDropsEveryRememberedPin)
{
    runTask(pins->remember(hash, cashier(), tenantA));
    // Removes the stored entry as well as the access: the hash that was just remembered is then
    // refused.
    runTask(pins->forget());
    EXPECT_FALSE(secrets->values.contains("pins"));
    EXPECT_FALSE(checked(hash, tenantA).op.has_value());
}

// The Windows credential store refuses values over 2,560 bytes; the PINs of a busy shop are far more.
TEST_F(OfflinePinsTest, TwentyOperatorsFitAStoreThatRefusesLongValues)
{
    secrets->maxValueBytes = 2560;
    QJsonObject permissions;
    for (const char *route : {"pos", "orders", "returns", "shift", "expenses", "customers", "products", "inventory"})
        permissions.insert(QString::fromLatin1(route), true);
    // The same number gives the same operator each time, so the read-back below can build its
    // expected id again.
    auto staff = [&](int i) {
        return Operator::fromJson({{"role", i % 2 ? "cashier" : "branch_manager"},
                                   {"emp_id", u"7c9e6679-7425-40de-944b-e07fc1f9%1"_s.arg(i, 4, 10, QLatin1Char('0'))},
                                   {"emp_name", u"الموظف عبدالرحمن بن سليمان رقم %1"_s.arg(i)},
                                   {"permissions", permissions},
                                   {"branch_id", "2f1d6c7e-9b0a-4c3e-8f5d-1a2b3c4d5e6f"}});
    };
    auto pinOf = [](int i) { return u"hash-of-pin-%1"_s.arg(i); };
    for (int i = 0; i < 20; ++i)
        runTask(pins->remember(pinOf(i), staff(i), tenantA));

    qsizetype total = 0;
    for (auto it = secrets->values.cbegin(); it != secrets->values.cend(); ++it) {
        // The limit is in bytes and Arabic letters take two each in UTF-8, so the encoded size is
        // measured, not the number of characters.
        EXPECT_LE(it.value().toUtf8().size(), 2560) << it.key().toStdString();
        total += it.value().toUtf8().size();
    }
    // More than 6000 bytes in total against a limit of 2560 per value means the PINs must be
    // spread over several entries.
    EXPECT_GT(total, 20 * 300); // what one entry could never have held
    for (int i = 0; i < 20; ++i) {
        const Checked o = checked(pinOf(i), tenantA);
        ASSERT_TRUE(o.op.has_value()) << i << " " << o.error.toStdString();
        EXPECT_EQ(o.op->empId, staff(i).empId);
    }

    // Fewer operators later: the value shrinks back into one entry and no part is left behind.
    runTask(box->setJson("pins", QJsonObject{{"k", 1}}));
    // This exact list also shows that the twenty good checks left no count of tries behind.
    EXPECT_EQ(secrets->values.keys(), QStringList({"pins"}));
    for (int i = 0; i < 20; ++i)
        runTask(pins->remember(pinOf(i), staff(i), tenantA));
    runTask(pins->forget());
    // Forgetting has to take the extra parts along with the main entry, so the store must end up
    // empty.
    EXPECT_TRUE(secrets->values.isEmpty()) << secrets->values.keys().join(' ').toStdString();
}

} // namespace
