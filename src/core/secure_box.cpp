#include "core/secure_box.h"

#include <QJsonDocument>
#include <QCoroSignal>
#include <qt6keychain/keychain.h>

namespace {

// A protected store that never answers (no Secret Service on the bus) must not hold the program at start:
// past this wait the entry counts as unreadable, like any other failure of the store. Long enough for a
// person to unlock a keyring at its prompt.
constexpr std::chrono::seconds kKeychainWait{60};

// A job that timed out may still be talking to the store: it goes once the event loop is free.
struct LaterDelete {
    void operator()(QObject *o) const { o->deleteLater(); }
};
template <typename T>
using JobPtr = std::unique_ptr<T, LaterDelete>;

// True when the job finished in time without an error.
QCoro::Task<bool> finished(QKeychain::Job *job)
{
    const auto done = co_await qCoro(job, &QKeychain::Job::finished, kKeychainWait);
    co_return done.has_value();
}

class KeychainBackend : public SecretBackend {
public:
    explicit KeychainBackend(QString service) : _service(std::move(service)) {}

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        JobPtr<QKeychain::ReadPasswordJob> job(new QKeychain::ReadPasswordJob(_service));
        job->setAutoDelete(false);
        job->setKey(key);
        job->start();
        const bool done = co_await finished(job.get());
        if (!done || job->error() != QKeychain::NoError)
            co_return std::nullopt;
        co_return job->textData();
    }

    QCoro::Task<bool> write(QString key, QString value) override
    {
        JobPtr<QKeychain::WritePasswordJob> job(new QKeychain::WritePasswordJob(_service));
        job->setAutoDelete(false);
        job->setKey(key);
        job->setTextData(value);
        job->start();
        const bool done = co_await finished(job.get());
        co_return done && job->error() == QKeychain::NoError;
    }

    QCoro::Task<bool> remove(QString key) override
    {
        JobPtr<QKeychain::DeletePasswordJob> job(new QKeychain::DeletePasswordJob(_service));
        job->setAutoDelete(false);
        job->setKey(key);
        job->start();
        const bool done = co_await finished(job.get());
        co_return done && (job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound);
    }

private:
    QString _service;
};

} // namespace

std::unique_ptr<SecretBackend> makeKeychainBackend(const QString &service)
{
    return std::make_unique<KeychainBackend>(service);
}

SecureBox::SecureBox(std::unique_ptr<SecretBackend> backend) : _storage(std::move(backend)) {}

QCoro::Task<std::optional<QString>> SecureBox::get(QString key)
{
    try {
        co_return co_await _storage->read(key);
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<> SecureBox::set(QString key, std::optional<QString> value)
{
    try {
        if (value)
            co_await _storage->write(key, *value);
        else
            co_await _storage->remove(key);
    } catch (...) {
    }
}

QCoro::Task<std::optional<QJsonObject>> SecureBox::getJson(QString key)
{
    const std::optional<QString> text = co_await get(key);
    if (!text)
        co_return std::nullopt;
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        co_return std::nullopt;
    co_return doc.object();
}

QCoro::Task<> SecureBox::setJson(QString key, std::optional<QJsonObject> value)
{
    if (!value)
        co_await set(key, std::nullopt);
    else
        co_await set(key, QString::fromUtf8(QJsonDocument(*value).toJson(QJsonDocument::Compact)));
}
