#include "core/record_db.h"

#include "core/clock.h"

#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

SqlStatement::SqlStatement(sqlite3 *db, const char *sql)
{
    if (!db || sqlite3_prepare_v2(db, sql, -1, &_stmt, nullptr) != SQLITE_OK) {
        _code = db ? sqlite3_errcode(db) : SQLITE_CANTOPEN;
        _failed = true;
        sqlite3_finalize(_stmt);
        _stmt = nullptr;
    }
}

SqlStatement::~SqlStatement()
{
    sqlite3_finalize(_stmt);
}

SqlStatement &SqlStatement::bind(int index, const QString &text)
{
    return bind(index, text.toUtf8());
}

SqlStatement &SqlStatement::bind(int index, const QByteArray &text)
{
    if (_stmt)
        sqlite3_bind_text(_stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    return *this;
}

SqlStatement &SqlStatement::bind(int index, qint64 value)
{
    if (_stmt)
        sqlite3_bind_int64(_stmt, index, value);
    return *this;
}

bool SqlStatement::next()
{
    if (!_stmt)
        return false;
    _code = sqlite3_step(_stmt);
    if (_code == SQLITE_ROW)
        return true;
    _failed = _code != SQLITE_DONE;
    return false;
}

bool SqlStatement::run()
{
    while (next()) {
    }
    return _stmt && !_failed;
}

QByteArray SqlStatement::bytes(int column) const
{
    const auto *data = static_cast<const char *>(sqlite3_column_blob(_stmt, column));
    return QByteArray(data, sqlite3_column_bytes(_stmt, column));
}

QString SqlStatement::text(int column) const
{
    return QString::fromUtf8(bytes(column));
}

qint64 SqlStatement::integer(int column) const
{
    return sqlite3_column_int64(_stmt, column);
}

bool SqlStatement::isNull(int column) const
{
    return sqlite3_column_type(_stmt, column) == SQLITE_NULL;
}

void SqlStatement::reset()
{
    if (!_stmt)
        return;
    sqlite3_reset(_stmt);
    sqlite3_clear_bindings(_stmt);
    _failed = false;
}

bool SqlConnection::exec(const char *sql)
{
    return _db && sqlite3_exec(_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool SqlConnection::ensure(const char *schema)
{
    if (_schema == schema)
        return true;
    if (!exec(schema))
        return false;
    _schema = schema;
    return true;
}

bool SqlConnection::commit()
{
    if (exec("COMMIT"))
        return true;
    rollback();
    return false;
}

bool SqlConnection::sound()
{
    SqlStatement check(_db, "PRAGMA quick_check");
    return check.next() && check.text(0) == QLatin1String("ok");
}

QString SqlConnection::lastError() const
{
    return _db ? QString::fromUtf8(sqlite3_errmsg(_db)) : QStringLiteral("no database");
}

bool SqlConnection::damaged() const
{
    const int code = _db ? sqlite3_errcode(_db) : SQLITE_OK;
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

std::unique_ptr<SqlConnection> SqlConnection::open(const QString &path, bool writable)
{
    sqlite3 *db = nullptr;
    const int flags = (writable ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    std::unique_ptr<SqlConnection> c(new SqlConnection(db));
    // Another process on the same file (a second window, a test's child) waits its turn rather than fails.
    sqlite3_busy_timeout(db, 5000);
    // The pages kept in memory (2 MB a connection by default): a catalogue read whole at a load, or a day's
    // sales, fills them and they stay with every open database. Reads here are whole tables once or rows by
    // key, which the system's own file cache serves as well.
    sqlite3_exec(db, "PRAGMA cache_size=-256", nullptr, nullptr, nullptr);
    // WAL with full sync: a committed transaction survives a power cut, and readers never block the writer.
    if (writable)
        c->exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;");
    return c;
}

SqlConnection::~SqlConnection()
{
    sqlite3_close(_db);
}

RecordDb::RecordDb(QString path) : _path(std::move(path))
{
    _pool.setMaxThreadCount(1);
    // The one worker stays, so the connection is always used from the same thread.
    _pool.setExpiryTimeout(-1);
}

std::shared_ptr<RecordDb> RecordDb::openAt(const QString &path)
{
    return std::shared_ptr<RecordDb>(new RecordDb(path));
}

RecordDb::~RecordDb()
{
    // Work asked for is a write somebody counts on: it runs to its end before the connection closes.
    // The close runs on the worker too: it may checkpoint the log, which is disk work.
    (void)QtConcurrent::run(&_pool, [this] { _conn.reset(); });
    _pool.waitForDone();
}

QFuture<void> RecordDb::close()
{
    return QtConcurrent::run(&_pool, [this] {
        _conn.reset();
        _closed = true;
    });
}

SqlConnection *RecordDb::_connection()
{
    if (!_conn && !_closed)
        _conn = SqlConnection::open(_path, true);
    return _conn.get();
}

namespace {

QString stamp()
{
    return Clock::now().toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmsszzz'Z'"));
}

} // namespace

void RecordDb::setAsideMoved(const QString &documentPath)
{
    QFile::rename(documentPath, documentPath + QStringLiteral(".moved-") + stamp());
    QFile::remove(documentPath + QStringLiteral(".tmp"));
}

std::optional<QString> RecordDb::setAsideIfDamaged(const QString &path)
{
    if (!QFileInfo::exists(path))
        return std::nullopt;
    {
        const std::unique_ptr<SqlConnection> c = SqlConnection::open(path, true);
        if (c && c->sound())
            return std::nullopt;
    }
    const QString aside = path + QStringLiteral(".damaged-") + stamp();
    if (!QFile::rename(path, aside))
        return std::nullopt; // left where it is: the open that follows finds it unreadable
    QFile::rename(path + QStringLiteral("-wal"), aside + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    return aside;
}
