/*
 * Wraps one SQLite connection: statements are prepared once per SQL text, bound, stepped to the
 * end, and their rows copied out before returning. Single-row reads and counted writes go through
 * that same path, while scripts go straight to sqlite3_exec. Transaction and Snapshot are scope
 * guards built on scripts. Failed statements surface as SqlError, except in the guards'
 * destructors, which swallow them.
 */
#include "db.h"

#include "text_match.h"

#include <sqlite3.h>

QString sqlText(const SqlValue &v)
{
    if (auto s = std::get_if<QString>(&v))
        return *s;
    if (auto i = std::get_if<qint64>(&v))
        return QString::number(*i);
    // Seventeen significant digits let the text read back as the same double, at the price of long
    // tails: 0.1 gives 0.10000000000000001.
    if (auto d = std::get_if<double>(&v))
        return QString::number(*d, 'g', 17);
    return {};
}

qint64 sqlInt(const SqlValue &v)
{
    if (auto i = std::get_if<qint64>(&v))
        return *i;
    // The cast drops the fraction, so the double 12.5 gives 12, while the text "12.5" gives 0
    // below.
    if (auto d = std::get_if<double>(&v))
        return qint64(*d);
    if (auto s = std::get_if<QString>(&v))
        return s->toLongLong();
    return 0;
}

namespace {

// tarvo_match(value, pattern, fold): the filter operators like/ilike, where only "*" is a wildcard.
void matchFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // A null result keeps SQL's three-valued logic: the row matches neither the filter nor its
    // negation.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto text = [](sqlite3_value *v) {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
    };
    sqlite3_result_int(ctx, wildcardMatch(text(argv[0]), text(argv[1]), sqlite3_value_int(argv[2]) != 0) ? 1 : 0);
}

void bindAll(sqlite3_stmt *st, const QList<SqlValue> &binds)
{
    for (int i = 0; i < binds.size(); ++i) {
        const SqlValue &v = binds[i];
        if (auto s = std::get_if<QString>(&v)) {
            const QByteArray u = s->toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, because `u` is gone before the
            // statement is stepped.
            sqlite3_bind_text(st, i + 1, u.constData(), u.size(), SQLITE_TRANSIENT);
        } else if (auto n = std::get_if<qint64>(&v)) {
            sqlite3_bind_int64(st, i + 1, *n);
        } else if (auto d = std::get_if<double>(&v)) {
            sqlite3_bind_double(st, i + 1, *d);
        } else {
            sqlite3_bind_null(st, i + 1);
        }
    }
}

// Puts a cached statement back in its initial state when the query is done with it.
struct Reset {
    sqlite3_stmt *st;
    ~Reset()
    {
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
    }
};

constexpr int kMaxStatements = 256;
// Writers take turns on a lock of their own; this covers what still meets SQLite's lock (a checkpoint,
// another process on the same file).
constexpr int kBusyWaitMs = 10000;

} // namespace

Db::Db(const QString &path, std::mutex *writes) : _writes(writes)
{
    const QByteArray p = path.toUtf8();
    if (sqlite3_open_v2(p.constData(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        // SQLite can hand back a handle even when opening fails. Its message is copied before the
        // close frees it, and the close is needed here because ~Db does not run when the
        // constructor throws.
        const std::string msg = _db ? sqlite3_errmsg(_db) : "out of memory";
        sqlite3_close_v2(_db);
        throw SqlError("open: " + msg, SQLITE_CANTOPEN);
    }
    sqlite3_extended_result_codes(_db, 1);
    sqlite3_busy_timeout(_db, kBusyWaitMs);
    sqlite3_create_function(_db, "tarvo_match", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, matchFunction, nullptr, nullptr);
    // WAL lets readers go on during a write, which Snapshot relies on; an in-memory database
    // cannot use it.
    if (path != QLatin1String(":memory:"))
        script("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
}

Db::~Db()
{
    for (sqlite3_stmt *st : std::as_const(_statements))
        sqlite3_finalize(st);
    sqlite3_close_v2(_db);
}

void Db::fail(const char *what)
{
    throw SqlError(std::string(what) + ": " + sqlite3_errmsg(_db), sqlite3_extended_errcode(_db));
}

void Db::script(const char *sql)
{
    char *err = nullptr;
    if (sqlite3_exec(_db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        const std::string msg = err ? err : "error";
        sqlite3_free(err);
        throw SqlError(msg, sqlite3_extended_errcode(_db));
    }
}

QList<SqlRow> Db::query(const QString &sql, const QList<SqlValue> &binds)
{
    sqlite3_stmt *st = _statements.value(sql);
    if (!st) {
        // A new text arriving at a full cache empties all of it. No statement is in mid-step here,
        // since each query reads its rows and resets before returning.
        if (_statements.size() >= kMaxStatements) {
            for (sqlite3_stmt *old : std::as_const(_statements))
                sqlite3_finalize(old);
            _statements.clear();
        }
        const QByteArray q = sql.toUtf8();
        if (sqlite3_prepare_v3(_db, q.constData(), q.size(), SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
            fail("prepare");
        _statements.insert(sql, st);
    }
    struct {
        sqlite3_stmt *st;
    } s{st};
    // Set up before binding, so the statement is also put back when a step throws.
    Reset reset{st};
    bindAll(s.st, binds);
    QList<SqlRow> rows;
    const int n = sqlite3_column_count(s.st);
    for (;;) {
        const int rc = sqlite3_step(s.st);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            fail("step");
        SqlRow row;
        row.reserve(n);
        for (int c = 0; c < n; ++c) {
            switch (sqlite3_column_type(s.st, c)) {
            case SQLITE_INTEGER: row.append(qint64(sqlite3_column_int64(s.st, c))); break;
            case SQLITE_FLOAT: row.append(sqlite3_column_double(s.st, c)); break;
            case SQLITE_NULL: row.append(std::monostate{}); break;
            default:
                row.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s.st, c)),
                                             sqlite3_column_bytes(s.st, c)));
            }
        }
        rows.append(std::move(row));
    }
    return rows;
}

std::optional<SqlRow> Db::one(const QString &sql, const QList<SqlValue> &binds)
{
    auto rows = query(sql, binds);
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

int Db::execute(const QString &sql, const QList<SqlValue> &binds)
{
    query(sql, binds);
    // SQLite updates this count only for INSERT, UPDATE and DELETE, so it means nothing after
    // other statements.
    return sqlite3_changes(_db);
}

Db::Transaction::Transaction(Db &db) : _db(db)
{
    // The mutex comes before BEGIN, and is released again if BEGIN throws. It is not recursive: a
    // thread must not open a second Transaction on it while holding the first.
    if (_db._writes)
        _turn = std::unique_lock<std::mutex>(*_db._writes);
    _db.script("BEGIN IMMEDIATE");
}

Db::Transaction::~Transaction()
{
    // The rollback runs before `_turn` is destroyed, so the next writer starts only after it.
    if (!_done) {
        try {
            _db.script("ROLLBACK");
        } catch (const SqlError &) {
        }
    }
}

void Db::Transaction::commit()
{
    // If COMMIT throws, `_done` stays false and the destructor rolls back.
    _db.script("COMMIT");
    _done = true;
    if (_turn.owns_lock())
        _turn.unlock();
}

Db::Snapshot::Snapshot(Db &db) : _db(db)
{
    _db.script("PRAGMA query_only = 1; BEGIN DEFERRED");
}

Db::Snapshot::~Snapshot()
{
    try {
        _db.script("ROLLBACK");
    } catch (const SqlError &) {
    }
    // Tried separately, so that a failed rollback does not leave the connection read-only.
    try {
        _db.script("PRAGMA query_only = 0");
    } catch (const SqlError &) {
    }
}
