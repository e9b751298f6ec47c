#pragma once
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QCoroTask>
#include <memory>
#include <optional>

class FlightSignal;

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
// A protected store may refuse long values (the Windows credential store takes 2,560 bytes), so a value
// longer than one part is kept in parts under entries of its own, written before the entry that names them.
class SecureBox {
public:
    // The most UTF-8 bytes of a value kept in one entry, well under the smallest store's limit.
    static constexpr qsizetype partBytes = 2000;

    explicit SecureBox(std::unique_ptr<SecretBackend> backend);
    ~SecureBox();

    QCoro::Task<std::optional<QString>> get(QString key);
    // None deletes the entry.
    QCoro::Task<> set(QString key, std::optional<QString> value);
    // The entry as a JSON object; none when absent, not JSON or not an object.
    QCoro::Task<std::optional<QJsonObject>> getJson(QString key);
    QCoro::Task<> setJson(QString key, std::optional<QJsonObject> value);

private:
    struct Parts;
    QCoro::Task<std::optional<QString>> _get(QString key);
    QCoro::Task<> _set(QString key, std::optional<QString> value);
    QCoro::Task<> _removeParts(QString key, Parts parts);
    QCoro::Task<> _lock(QString key);
    void _unlock(const QString &key);

    std::unique_ptr<SecretBackend> _storage;
    // One reading or writing of a key at a time: a value in parts is several entries.
    QSet<QString> _busy;
    std::unique_ptr<FlightSignal> _freed;
};
