/*
 * Keeps each key's value in a file of its own inside one folder, and tells apart a document that
 * is missing from one that is there but does not parse. Writes pass through writeWhenDue, which
 * lets one write per key run at a time, in call order, with encoding and file work on a worker
 * thread. Reads go straight to the disk and do not wait for queued writes. A main file that does
 * not parse is moved beside itself under a stamped name, which the folder-wide methods trace back
 * to its key through keyOfFile.
 */
#include "core/store.h"

#include "core/clock.h"
#include "core/durable_file.h"
#include "core/ids.h"
#include "core/json_text.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrent>
#include <QCoroFuture>
#include <QCoroSignal>
#include <filesystem>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

const QString kSetAside = u".damaged-"_s;

bool replaceFile(const QString &path, const QByteArray &bytes)
{
    // UTF-16 keeps folder names outside the local code page intact on Windows, where a narrow
    // string could not hold them.
    const std::filesystem::path target(path.toStdU16String());
    const std::filesystem::path tmp((path + u".tmp"_s).toStdU16String());
    return durable::replaceFile(target, tmp, bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

std::optional<QJsonValue> readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return parseJsonText(f.readAll());
}

// The key a file of the data folder belongs to: its name without ".json", ".tmp" and a set-aside stamp.
// A database file of a key ("<key>.db", with its "-wal" and "-shm" beside it) belongs to that key too.
QString keyOfFile(QString name)
{
    // The stamp is cut first, with all that follows it, and the log suffix goes before ".db",
    // which counts only at the end: "sales_a.db-wal" becomes "sales_a.db", then "sales_a".
    const qsizetype aside = name.indexOf(kSetAside);
    if (aside >= 0)
        name.truncate(aside);
    for (const QString &log : {u"-wal"_s, u"-shm"_s, u"-journal"_s})
        if (name.endsWith(log))
            name.chop(log.size());
    name.remove(u".json"_s);
    name.remove(u".tmp"_s);
    if (name.endsWith(u".db"_s))
        name.chop(3);
    return name;
}

} // namespace

LocalStore::LocalStore(QString dir) : _dir(std::move(dir)) {}

QCoro::Task<std::unique_ptr<LocalStore>> LocalStore::open()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    co_return openAt(base + u"/tarvo_data"_s);
}

std::unique_ptr<LocalStore> LocalStore::openAt(const QString &dir)
{
    QDir().mkpath(dir);
    return std::unique_ptr<LocalStore>(new LocalStore(QDir(dir).absolutePath()));
}

bool LocalStore::isValidKey(const QString &key)
{
    return isUrlSafeText(key, 1, 200);
}

QString LocalStore::_path(const QString &key) const
{
    return _dir + QLatin1Char('/') + key + u".json"_s;
}

// The value is captured at the call, so a queued write stores what it was given even if the caller
// has moved on.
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
    // The first write gets ticket 1 while finished is 0, so it runs at once. A second one issued
    // meanwhile gets 2, and as 0 + 1 is not 2 it waits. Nothing suspends between taking the ticket
    // and registering the wake signal, so the wake-up can't be missed.
    const quint64 ticket = ++turns->issued;
    if (turns->finished + 1 != ticket) {
        const auto wake = std::make_shared<FlightSignal>();
        turns->waiting.insert(ticket, wake);
        co_await qCoro(wake.get(), &FlightSignal::landed);
    }
    bool ok = false;
    // Called only when the turn has come, so a snapshot can give the state of that moment. When it
    // gives none, nothing is written and the result is false.
    if (const std::optional<Encoder> encode = snapshot()) {
        QFuture<bool> work = QtConcurrent::run([path, encode = *encode] { return replaceFile(path, encode()); });
        ok = co_await work;
    }
    // Advanced even when nothing was written, or later tickets of this key would wait forever. It
    // comes before the signal because woken code may run inside the emit and must find this turn
    // over.
    turns->finished = ticket;
    if (const std::shared_ptr<FlightSignal> next = turns->waiting.take(ticket + 1))
        emit next->landed();
    co_return ok;
}

std::optional<QJsonValue> LocalStore::read(const QString &key) const
{
    if (!isValidKey(key))
        return std::nullopt;
    const QString path = _path(key);
    std::optional<QJsonValue> v;
    // The ".tmp" file counts only when the main file is missing; a damaged main file does not fall
    // back to it. A stored JSON null reads as none.
    if (QFileInfo::exists(path))
        v = _readMain(key, path);
    else if (QFileInfo::exists(path + u".tmp"_s))
        v = readFile(path + u".tmp"_s);
    if (v && v->isNull())
        return std::nullopt;
    return v;
}

std::optional<QJsonValue> LocalStore::_readMain(const QString &key, const QString &path) const
{
    QFile f(path);
    // A file that can't be opened is left in place, since that says nothing about its content.
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::optional<QJsonValue> v = parseJsonText(f.readAll());
    // Closed before the rename, which Windows refuses while the file is open.
    f.close();
    if (!v)
        _putAside(key, path);
    return v;
}

void LocalStore::_putAside(const QString &key, const QString &path) const
{
    // A document that does not parse reads as none, and its owner would overwrite it with its defaults:
    // set it aside first, under a dated name beside it, so what it held is not lost.
    const QString stamp = Clock::now().toUTC().toString(u"yyyyMMdd'T'HHmmsszzz'Z'"_s);
    const QString aside = path + kSetAside + stamp;
    // When renaming fails, a copy still saves the content, though the damaged file then stays in
    // place too. The key is remembered only if one of the two worked.
    if (QFile::rename(path, aside) || QFile::copy(path, aside))
        _setAside.insert(key);
}

std::optional<QByteArray> LocalStore::readText(const QString &key) const
{
    if (!isValidKey(key))
        return std::nullopt;
    const QString path = _path(key);
    QFile f(QFileInfo::exists(path) ? path : path + u".tmp"_s);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

void LocalStore::setAside(const QString &key) const
{
    if (!isValidKey(key))
        return;
    if (const QString path = _path(key); QFileInfo::exists(path))
        _putAside(key, path);
}

bool LocalStore::wasSetAside(const QString &key) const
{
    return _setAside.contains(key);
}

QStringList LocalStore::setAsideNames() const
{
    // Taken from the folder, so files set aside in earlier runs count too, whereas wasSetAside
    // knows only what this object moved. Several stamped files of one key give it once.
    QStringList keys;
    for (const QString &name : QDir(_dir).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (name.contains(u".json"_s + kSetAside) || name.contains(u".db"_s + kSetAside)) {
            const QString key = keyOfFile(name);
            if (!keys.contains(key))
                keys.append(key);
        }
    return keys;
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
    // A missing folder would otherwise list as empty and pass for a store without documents.
    if (!d.exists())
        throw std::runtime_error("data folder is missing");
    QStringList keys;
    for (const QString &name : d.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (name.endsWith(u".json"_s))
            keys.append(name.chopped(5));
    return keys;
}

void LocalStore::wipe(const QSet<QString> &keep)
{
    QDir d(_dir);
    if (!d.exists())
        throw std::runtime_error("data folder is missing");
    for (const QFileInfo &entry : d.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString key = keyOfFile(entry.fileName());
        // Matched by key rather than file name, so a kept key also keeps its ".tmp", set-aside and
        // database files.
        if (keep.contains(key))
            continue;
        // isDir follows links, so a link to a folder is removed as a link; clearing it recursively
        // would reach the files it points to.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(entry.absoluteFilePath());
    }
}
