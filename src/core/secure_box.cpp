#include "core/secure_box.h"

#include <QJsonDocument>
#include <QCoroSignal>
#include <qt6keychain/keychain.h>

namespace {

class KeychainBackend : public SecretBackend {
public:
    explicit KeychainBackend(QString service) : _service(std::move(service)) {}

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        auto job = std::make_unique<QKeychain::ReadPasswordJob>(_service);
        job->setAutoDelete(false);
        job->setKey(key);
        job->start();
        co_await qCoro(job.get(), &QKeychain::Job::finished);
        if (job->error() != QKeychain::NoError)
            co_return std::nullopt;
        co_return job->textData();
    }

    QCoro::Task<bool> write(QString key, QString value) override
    {
        auto job = std::make_unique<QKeychain::WritePasswordJob>(_service);
        job->setAutoDelete(false);
        job->setKey(key);
        job->setTextData(value);
        job->start();
        co_await qCoro(job.get(), &QKeychain::Job::finished);
        co_return job->error() == QKeychain::NoError;
    }

    QCoro::Task<bool> remove(QString key) override
    {
        auto job = std::make_unique<QKeychain::DeletePasswordJob>(_service);
        job->setAutoDelete(false);
        job->setKey(key);
        job->start();
        co_await qCoro(job.get(), &QKeychain::Job::finished);
        co_return job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound;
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
