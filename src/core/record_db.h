#pragma once
// A SQLite database of records on the device, one row per record, in WAL mode with full sync: a
// transaction that has committed is on disk. Every statement runs on the database's own worker thread,
// one piece of work after another in the order asked, so the screens never wait on the disk and a
// piece of work asked later sees everything an earlier one wrote.
#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrent>
#include <functional>
#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

// One prepared statement of a connection; finalized when it goes.
class SqlStatement {
public:
    SqlStatement(sqlite3 *db, const char *sql);
    ~SqlStatement();
    SqlStatement(const SqlStatement &) = delete;
    SqlStatement &operator=(const SqlStatement &) = delete;

    bool ok() const { return _stmt != nullptr; }
    // Parameters count from 1.
    SqlStatement &bind(int index, const QString &text);
    SqlStatement &bind(int index, const QByteArray &text);
    SqlStatement &bind(int index, qint64 value);
    // True while a row is there to read; a fault ends the rows (see failed()).
    bool next();
    // Runs a statement that gives no rows; true when it ran to its end.
    bool run();
    // True when the last step failed rather than ran out of rows.
    bool failed() const { return _failed; }
    int code() const { return _code; }
    QByteArray bytes(int column) const;
    QString text(int column) const;
    qint64 integer(int column) const;
    bool isNull(int column) const;
    // Ready for another round of binds.
    void reset();

private:
    sqlite3_stmt *_stmt = nullptr;
    bool _failed = false;
    int _code = 0;
};

// An open connection to one database file; closed when it goes.
class SqlConnection {
public:
    // The file's connection, or none when it can't be opened. A writable one creates a missing file and
    // reads and writes it in WAL mode with full sync; a read-only one never creates it.
    static std::unique_ptr<SqlConnection> open(const QString &path, bool writable);
    ~SqlConnection();
    SqlConnection(const SqlConnection &) = delete;
    SqlConnection &operator=(const SqlConnection &) = delete;

    sqlite3 *handle() const { return _db; }
    // Runs statements that give no rows; true when all ran.
    bool exec(const char *sql);
    // Runs a database's schema (statements that create what is missing) once for this connection: a later
    // call with the same schema returns true without touching the file.
    bool ensure(const char *schema);
    // A transaction that is rolled back unless commit() succeeds.
    bool begin() { return exec("BEGIN IMMEDIATE"); }
    bool commit();
    void rollback() { exec("ROLLBACK"); }
    // The result of "PRAGMA quick_check": true when the file reads as sound.
    bool sound();
    // The text of the last fault.
    QString lastError() const;
    // True when the last fault says the file is damaged or not a database.
    bool damaged() const;

private:
    explicit SqlConnection(sqlite3 *db) : _db(db) {}
    sqlite3 *_db;
    const char *_schema = nullptr;
};

class RecordDb {
public:
    // Opens (creating when missing) the database at the path. The file is opened on the worker, so this
    // never fails; a file that can't be opened makes every piece of work see no connection.
    static std::shared_ptr<RecordDb> openAt(const QString &path);
    ~RecordDb();
    RecordDb(const RecordDb &) = delete;
    RecordDb &operator=(const RecordDb &) = delete;

    const QString &path() const { return _path; }

    // Checks the file at the path (no connection may be open on it): one that does not read as sound
    // is renamed aside with its log (".damaged-<UTC stamp>" beside it), so a new file takes its place
    // and what it held stays for a rescue. The set-aside path, or none when it is sound or missing.
    static std::optional<QString> setAsideIfDamaged(const QString &path);
    // Sets a document aside once what it held has been moved into a database: renamed to
    // "<path>.moved-<UTC stamp>", its temporary file gone.
    static void setAsideMoved(const QString &documentPath);

    // Runs `work` on the worker with the connection, or with none when the file could not be opened.
    template <class F>
    auto run(F work) -> QFuture<decltype(work(std::declval<SqlConnection *>()))>
    {
        return QtConcurrent::run(&_pool, [this, work = std::move(work)]() mutable { return work(_connection()); });
    }
    // Closes the connection for good once the work asked for so far has run: later work sees no
    // connection, so nothing opens (or creates) the file again. Before the file is removed.
    QFuture<void> close();
    // Runs `work` on the worker with the connection closed, for work on the file itself (checking it,
    // setting it aside); the next work opens it again.
    template <class F>
    auto runClosed(F work) -> QFuture<decltype(work())>
    {
        return QtConcurrent::run(&_pool, [this, work = std::move(work)]() mutable {
            _conn.reset();
            return work();
        });
    }

private:
    explicit RecordDb(QString path);
    // The open connection, opened on first use (on the worker).
    SqlConnection *_connection();

    QString _path;
    QThreadPool _pool;
    std::unique_ptr<SqlConnection> _conn;
    bool _closed = false; // read and set on the worker only
};
