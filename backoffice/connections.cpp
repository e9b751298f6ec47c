/*
 * Hands each thread its own database connection, found through a thread-local shortcut and
 * otherwise through a locked map. All connections receive the same write mutex.
 */
#include "connections.h"

#include "crypto.h"

#include <QDir>
#include <QFile>
#include <atomic>

using namespace Qt::StringLiterals;

namespace {

// Starts at 1 because an empty Cached holds 0, which must not match a real object.
std::atomic<quint64> nextSerial{1};

struct Cached {
    quint64 serial = 0;
    Db *db = nullptr;
};
thread_local Cached t_cached;

} // namespace

Connections::Connections(const QString &path, const QString &scratchDir) : _path(path), _serial(nextSerial++)
{
    if (path == u":memory:"_s) {
        _scratch = true;
        _path = QDir(scratchDir).absoluteFilePath(u"memory-%1.sqlite"_s.arg(crypto::randomToken(12)));
    }
    // Opens right away, once the path is final, so a database that cannot be opened fails in the
    // constructor.
    local();
}

Connections::~Connections()
{
    // Connections are closed before the files they use are removed.
    _open.clear();
    if (_scratch)
        for (const QString &suffix : {u""_s, u"-wal"_s, u"-shm"_s})
            QFile::remove(_path + suffix);
}

std::unique_ptr<Db> Connections::open()
{
    auto db = std::make_unique<Db>(_path, &_writes);
    // A database that is gone at the end need not survive a crash either.
    if (_scratch)
        db->script("PRAGMA synchronous=OFF;");
    return db;
}

Db &Connections::local()
{
    if (t_cached.serial == _serial)
        return *t_cached.db;
    std::lock_guard<std::mutex> g(_lock);
    std::unique_ptr<Db> &db = _open[std::this_thread::get_id()];
    // Also true after an earlier open that threw, so the next call tries again.
    if (!db)
        db = open();
    t_cached = {_serial, db.get()};
    return *db;
}
