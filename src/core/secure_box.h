#pragma once
#include <QJsonObject>
#include <QString>
#include <QCoroTask>
#include <memory>
#include <optional>

// Where protected values really live: the operating system's secret store, or memory in tests.
class SecretBackend {
public:
    virtual ~SecretBackend() = default;
    // The value, or none when absent or unreadable.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<bool> write(QString key, QString value) = 0;
    virtual QCoro::Task<bool> remove(QString key) = 0;
};

// The platform's secret store (Secret Service on Linux, the credential store on Windows) via QtKeychain.
std::unique_ptr<SecretBackend> makeKeychainBackend(const QString &service = QStringLiteral("Tarvo"));

// A few short secret strings: session tokens, the device token and salt, remembered PIN keys, the offline
// attempt counter. It never fails its callers: unreadable entries read as none, failed writes are dropped.
class SecureBox {
public:
    explicit SecureBox(std::unique_ptr<SecretBackend> backend);

    QCoro::Task<std::optional<QString>> get(QString key);
    // None deletes the entry.
    QCoro::Task<> set(QString key, std::optional<QString> value);
    // The entry as a JSON object; none when absent, not JSON or not an object.
    QCoro::Task<std::optional<QJsonObject>> getJson(QString key);
    QCoro::Task<> setJson(QString key, std::optional<QJsonObject> value);

private:
    std::unique_ptr<SecretBackend> _storage;
};
