#include "core/store.h"

#include "core/json_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrent>
#include <QCoroFuture>
#include <QCoroSignal>
#include <filesystem>
#include <stdexcept>
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// Flushes a file or folder to the disk so a rename survives a power cut.
void syncPath(const QString &path)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(path);
#endif
}

bool replaceFile(const QString &path, const QByteArray &bytes)
{
    const QString tmp = path + QStringLiteral(".tmp");
    {
        QFile f(tmp);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        if (f.write(bytes) != bytes.size() || !f.flush())
            return false;
#ifdef Q_OS_UNIX
        if (::fsync(f.handle()) != 0)
            return false;
#endif
        f.close();
    }
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(tmp.toStdU16String()), std::filesystem::path(path.toStdU16String()), ec);
    if (ec)
        return false;
    syncPath(QFileInfo(path).absolutePath());
    return true;
}

std::optional<QJsonValue> readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return parseJsonText(f.readAll());
}

} // namespace

LocalStore::LocalStore(QString dir) : _dir(std::move(dir)) {}

QCoro::Task<std::unique_ptr<LocalStore>> LocalStore::open()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    co_return openAt(base + QStringLiteral("/tarvo_data"));
}

std::unique_ptr<LocalStore> LocalStore::openAt(const QString &dir)
{
    QDir().mkpath(dir);
    return std::unique_ptr<LocalStore>(new LocalStore(QDir(dir).absolutePath()));
}

bool LocalStore::isValidKey(const QString &key)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_-]{1,200}$"));
    return re.match(key).hasMatch();
}

QString LocalStore::_path(const QString &key) const
{
    return _dir + QLatin1Char('/') + key + QStringLiteral(".json");
}

QCoro::Task<bool> LocalStore::write(QString key, QJsonValue value)
{
    // Named, not temporaries of the co_await expression (GCC 12 destroys those twice).
    Snapshot snapshot = [value]() -> std::optional<Encoder> { return Encoder([value] { return jsonText(value); }); };
    const bool ok = co_await writeWhenDue(key, std::move(snapshot));
    co_return ok;
}

QCoro::Task<bool> LocalStore::writeText(QString key, QByteArray bytes)
{
    Snapshot snapshot = [bytes]() -> std::optional<Encoder> { return Encoder([bytes] { return bytes; }); };
    const bool ok = co_await writeWhenDue(key, std::move(snapshot));
    co_return ok;
}

QCoro::Task<bool> LocalStore::writeWhenDue(QString key, Snapshot snapshot)
{
    if (!isValidKey(key))
        co_return false;
    const QString path = _path(key);
    // Writes of one key take turns in call order: a ticket each, awaited in a coroutine rather than chained
    // future continuations. The encoding and the file work run on a worker so the UI keeps going.
    std::shared_ptr<KeyTurns> turns = _turns.value(key);
    if (!turns) {
        turns = std::make_shared<KeyTurns>();
        _turns.insert(key, turns);
    }
    const quint64 ticket = ++turns->issued;
    while (turns->finished + 1 != ticket)
        co_await qCoro(&turns->turn, &FlightSignal::landed);
    bool ok = false;
    if (const std::optional<Encoder> encode = snapshot()) {
        QFuture<bool> work = QtConcurrent::run([path, encode = *encode] { return replaceFile(path, encode()); });
        ok = co_await work;
    }
    turns->finished = ticket;
    emit turns->turn.landed();
    co_return ok;
}

std::optional<QJsonValue> LocalStore::read(const QString &key) const
{
    if (!isValidKey(key))
        return std::nullopt;
    const QString path = _path(key);
    std::optional<QJsonValue> v;
    if (QFileInfo::exists(path))
        v = readFile(path);
    else if (QFileInfo::exists(path + QStringLiteral(".tmp")))
        v = readFile(path + QStringLiteral(".tmp"));
    if (v && v->isNull())
        return std::nullopt;
    return v;
}

std::optional<QJsonObject> LocalStore::readMap(const QString &key) const
{
    const auto v = read(key);
    if (v && v->isObject())
        return v->toObject();
    return std::nullopt;
}

std::optional<QJsonArray> LocalStore::readList(const QString &key) const
{
    const auto v = read(key);
    if (v && v->isArray())
        return v->toArray();
    return std::nullopt;
}

QStringList LocalStore::names() const
{
    QDir d(_dir);
    if (!d.exists())
        throw std::runtime_error("data folder is missing");
    QStringList keys;
    for (const QString &name : d.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (name.endsWith(QStringLiteral(".json")))
            keys.append(name.chopped(5));
    return keys;
}

void LocalStore::wipe(const QSet<QString> &keep)
{
    QDir d(_dir);
    if (!d.exists())
        throw std::runtime_error("data folder is missing");
    for (const QFileInfo &entry : d.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        QString key = entry.fileName();
        key.remove(QStringLiteral(".json"));
        key.remove(QStringLiteral(".tmp"));
        if (keep.contains(key))
            continue;
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(entry.absoluteFilePath());
    }
}
