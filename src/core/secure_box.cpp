#include "core/secure_box.h"

#include "core/single_flight.h"

#include <QJsonDocument>
#include <QStringList>
#include <QCoroSignal>
#include <qt6keychain/keychain.h>

using namespace Qt::StringLiterals;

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

namespace {

// The entry of a value kept in parts: this mark (no stored text begins with a control character), the
// generation and the count. The parts are "<key>.part<generation>.<index>"; each write uses the
// generation the entry does not name, so the old value stays whole until the new entry replaces it.
const QString kPartsMark = u"\u0001parts "_s;

QString partKey(const QString &key, int generation, int index)
{
    return key + u".part"_s + QString::number(generation) + u'.' + QString::number(index);
}

// The value cut into pieces of at most SecureBox::partBytes UTF-8 bytes, never inside a character.
QStringList split(const QString &value)
{
    QStringList pieces;
    QString piece;
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < value.size();) {
        const qsizetype width = value.at(i).isHighSurrogate() && i + 1 < value.size() ? 2 : 1;
        const QStringView ch = QStringView(value).mid(i, width);
        const qsizetype chBytes = ch.toUtf8().size();
        if (bytes + chBytes > SecureBox::partBytes) {
            pieces.append(piece);
            piece.clear();
            bytes = 0;
        }
        piece += ch;
        bytes += chBytes;
        i += width;
    }
    pieces.append(piece);
    return pieces;
}

} // namespace

struct SecureBox::Parts {
    int generation = 0;
    int count = 0;

    // The parts an entry names; none when it holds the value itself.
    static std::optional<Parts> of(const std::optional<QString> &entry)
    {
        if (!entry || !entry->startsWith(kPartsMark))
            return std::nullopt;
        const QStringList f = entry->mid(kPartsMark.size()).split(u' ');
        Parts p;
        bool genOk = false;
        bool countOk = false;
        if (f.size() == 2) {
            p.generation = f.at(0).toInt(&genOk);
            p.count = f.at(1).toInt(&countOk);
        }
        if (!genOk || !countOk || p.count < 0)
            p.count = 0;
        return p;
    }
    QString entry() const { return kPartsMark + QString::number(generation) + u' ' + QString::number(count); }
};

SecureBox::SecureBox(std::unique_ptr<SecretBackend> backend)
    : _storage(std::move(backend)), _freed(std::make_unique<FlightSignal>())
{
}

SecureBox::~SecureBox() = default;

QCoro::Task<> SecureBox::_lock(QString key)
{
    while (_busy.contains(key))
        co_await qCoro(_freed.get(), &FlightSignal::landed);
    _busy.insert(key);
}

void SecureBox::_unlock(const QString &key)
{
    _busy.remove(key);
    emit _freed->landed();
}

QCoro::Task<std::optional<QString>> SecureBox::get(QString key)
{
    co_await _lock(key);
    std::optional<QString> value;
    try {
        value = co_await _get(key);
    } catch (...) {
        value.reset();
    }
    _unlock(key);
    co_return value;
}

QCoro::Task<> SecureBox::set(QString key, std::optional<QString> value)
{
    co_await _lock(key);
    try {
        co_await _set(key, std::move(value));
    } catch (...) {
    }
    _unlock(key);
}

QCoro::Task<std::optional<QString>> SecureBox::_get(QString key)
{
    const std::optional<QString> entry = co_await _storage->read(key);
    const std::optional<Parts> parts = Parts::of(entry);
    if (!parts)
        co_return entry;
    QString value;
    for (int i = 0; i < parts->count; ++i) {
        const std::optional<QString> piece = co_await _storage->read(partKey(key, parts->generation, i));
        if (!piece)
            co_return std::nullopt;
        value += *piece;
    }
    co_return parts->count > 0 ? std::optional<QString>(value) : std::nullopt;
}

QCoro::Task<> SecureBox::_set(QString key, std::optional<QString> value)
{
    const std::optional<Parts> old = Parts::of(co_await _storage->read(key));
    bool stored = false;
    if (!value) {
        stored = co_await _storage->remove(key);
    } else if (value->toUtf8().size() <= partBytes) {
        stored = co_await _storage->write(key, *value);
    } else {
        Parts fresh;
        fresh.generation = old && old->generation == 1 ? 2 : 1;
        const QStringList pieces = split(*value);
        fresh.count = int(pieces.size());
        bool whole = true;
        for (int i = 0; i < fresh.count && whole; ++i)
            whole = co_await _storage->write(partKey(key, fresh.generation, i), pieces.at(i));
        if (whole)
            stored = co_await _storage->write(key, fresh.entry());
        if (!stored) {
            // The old value stays as it was; the pieces written so far go.
            co_await _removeParts(key, fresh);
            co_return;
        }
    }
    if (stored && old)
        co_await _removeParts(key, *old);
}

QCoro::Task<> SecureBox::_removeParts(QString key, Parts parts)
{
    for (int i = 0; i < parts.count; ++i)
        co_await _storage->remove(partKey(key, parts.generation, i));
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
