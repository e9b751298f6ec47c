#include "core/secure_box.h"
#include "support/memory_secret_backend.h"
#include "support/run_task.h"

#include <QElapsedTimer>
#include <QUuid>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using testing_support::runTask;

namespace {

TEST(SecureBox, StoresTextAndJsonAndDeletesWithNone)
{
    auto backend = std::make_unique<MemorySecretBackend>();
    auto *raw = backend.get();
    SecureBox box(std::move(backend));
    runTask(box.set("device_token", u"abc"_s));
    EXPECT_EQ(runTask(box.get("device_token")), u"abc"_s);
    runTask(box.setJson("session", QJsonObject{{"access_token", "t"}}));
    EXPECT_EQ(runTask(box.getJson("session"))->value("access_token").toString(), u"t"_s);
    runTask(box.set("device_token", std::nullopt));
    EXPECT_FALSE(runTask(box.get("device_token")).has_value());
    EXPECT_FALSE(raw->values.contains("device_token"));
}

TEST(SecureBox, JsonThatIsNotAnObjectReadsAsNone)
{
    auto backend = std::make_unique<MemorySecretBackend>();
    backend->values = {{"a", "[1,2]"}, {"b", "not json"}, {"c", "\"text\""}};
    SecureBox box(std::move(backend));
    for (const char *key : {"a", "b", "c", "missing"})
        EXPECT_FALSE(runTask(box.getJson(key)).has_value()) << key;
}

TEST(SecureBox, FailedWritesAreDroppedQuietly)
{
    auto backend = std::make_unique<MemorySecretBackend>();
    backend->failWrites = true;
    SecureBox box(std::move(backend));
    runTask(box.set("pins", u"{}"_s));
    EXPECT_FALSE(runTask(box.get("pins")).has_value());
}

TEST(SecureBox, ALongValueIsKeptInPartsEachUnderTheStoresLimit)
{
    auto backend = std::make_unique<MemorySecretBackend>();
    backend->maxValueBytes = 2560;
    auto *raw = backend.get();
    SecureBox box(std::move(backend));
    // Arabic letters take two bytes, the sign four (a surrogate pair in UTF-16): no part may cut one.
    QString value;
    for (int i = 0; i < 900; ++i)
        value += u"مفتاح-%1-\U0001F511;"_s.arg(i);
    runTask(box.set("pins", value));
    EXPECT_EQ(runTask(box.get("pins")), value);
    EXPECT_GT(raw->values.size(), 5);
    for (const QString &stored : raw->values)
        EXPECT_LE(stored.toUtf8().size(), 2560);

    // A store that refuses the new parts leaves the old value whole.
    raw->failWrites = true;
    runTask(box.set("pins", value + value));
    raw->failWrites = false;
    EXPECT_EQ(runTask(box.get("pins")), value);

    // A short value replaces it in one entry; the parts go.
    runTask(box.set("pins", u"{}"_s));
    EXPECT_EQ(runTask(box.get("pins")), u"{}"_s);
    EXPECT_EQ(raw->values.keys(), QStringList({"pins"}));
    runTask(box.set("pins", value));
    runTask(box.set("pins", std::nullopt));
    EXPECT_TRUE(raw->values.isEmpty());
}

// The real Secret Service of the test session (gnome-keyring under dbus-run-session).
TEST(SecureBoxKeyring, RoundTripsThroughTheSecretService)
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "no session bus";
    auto backend = makeKeychainBackend(u"TarvoTest"_s);
    const QString key = u"probe_"_s + QUuid::createUuid().toString(QUuid::Id128);
    const QString value = u"قيمة-"_s + key;
    // The keyring daemon of a busy test machine now and then refuses calls for a while (a write, a read or
    // a deletion gives nothing): each is tried again until a generous deadline, but what it gives must be
    // exact.
    QElapsedTimer since;
    since.start();
    const auto retrying = [&since] { return since.elapsed() < 60000; };
    bool stored = false;
    while (!stored && retrying())
        stored = runTask(backend->write(key, value));
    ASSERT_TRUE(stored);
    SecureBox box(std::move(backend));
    std::optional<QString> read;
    since.restart();
    while (!read && retrying())
        read = runTask(box.get(key));
    EXPECT_EQ(read, value);
    since.restart();
    while (read && retrying()) {
        runTask(box.set(key, std::nullopt));
        read = runTask(box.get(key));
    }
    EXPECT_FALSE(read.has_value());
}

} // namespace
