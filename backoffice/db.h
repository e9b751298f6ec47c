#pragma once
// A thin SQLite layer: every statement takes its values through bound parameters.
#include <QHash>
#include <QList>
#include <QString>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <variant>

struct sqlite3;

using SqlValue = std::variant<std::monostate, qint64, double, QString>;
using SqlRow = QList<SqlValue>;

inline bool isNull(const SqlValue &v) { return std::holds_alternative<std::monostate>(v); }
QString sqlText(const SqlValue &v);  // empty for null
qint64 sqlInt(const SqlValue &v);    // 0 for null or text that is no integer

struct SqlError : std::runtime_error {
    SqlError(const std::string &what, int code) : std::runtime_error(what), code(code) {}
    int code; // extended SQLite result code
};

// One connection, used by one thread at a time.
class Db {
public:
    // path ":memory:" opens a private in-memory database. Write transactions of connections that share
    // `writes` take turns on it, so they never meet SQLite's own lock. Throws SqlError.
    explicit Db(const QString &path, std::mutex *writes = nullptr);
    ~Db();
    Db(const Db &) = delete;
    Db &operator=(const Db &) = delete;

    QList<SqlRow> query(const QString &sql, const QList<SqlValue> &binds = {});
    std::optional<SqlRow> one(const QString &sql, const QList<SqlValue> &binds = {});
    // Runs a statement and gives the number of rows it changed.
    int execute(const QString &sql, const QList<SqlValue> &binds = {});
    void script(const char *sql);

    // BEGIN IMMEDIATE ... COMMIT, holding the connection's turn to write; rolled back when destroyed
    // before commit(). The turn is given back at the commit or the rollback.
    class Transaction {
    public:
        explicit Transaction(Db &db);
        ~Transaction();
        void commit();

    private:
        std::unique_lock<std::mutex> _turn;
        Db &_db;
        bool _done = false;
    };

    // A read transaction: every statement until the end sees the database as it was at the first one,
    // while writers go on; a write through the connection meanwhile fails.
    class Snapshot {
    public:
        explicit Snapshot(Db &db);
        ~Snapshot();
        Snapshot(const Snapshot &) = delete;
        Snapshot &operator=(const Snapshot &) = delete;

    private:
        Db &_db;
    };

private:
    [[noreturn]] void fail(const char *what);

    sqlite3 *_db = nullptr;
    std::mutex *_writes = nullptr;
    // Prepared statements by SQL text; the texts come from code, so the set stays small.
    QHash<QString, struct sqlite3_stmt *> _statements;
};

// Quotes an identifier that comes from the fixed schema in code (never from a request).
inline QString ident(const QString &name) { return QLatin1Char('"') + name + QLatin1Char('"'); }
