/*
 * Stores one tenant's catalogue in SQLite tables, running each query and change as a job handed to
 * RecordDb and awaited from a coroutine. Changes meet in commitRows(), which applies putRows() to
 * each table inside one transaction, so a change lands whole or not at all. load() comes first: it
 * checks the file, moves older forms of the data into the tables and then reads them, while
 * products are paged through readProducts(). tableOfKey() alone decides where a small value lives,
 * for new writes through dataRows() as for moved data.
 */
#include "core/catalog_db.h"

#include "core/json_text.h"
#include "core/store.h"

#include <QCoroFuture>

using namespace Qt::StringLiterals;

namespace {

constexpr const char *kSchema = "CREATE TABLE IF NOT EXISTS products (id TEXT PRIMARY KEY, row TEXT NOT NULL);"
                                "CREATE TABLE IF NOT EXISTS customers (id TEXT PRIMARY KEY, row TEXT NOT NULL);"
                                "CREATE TABLE IF NOT EXISTS product_data (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
                                "CREATE TABLE IF NOT EXISTS customer_data (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
                                "CREATE TABLE IF NOT EXISTS business (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
                                "CREATE TABLE IF NOT EXISTS sync_times (key TEXT PRIMARY KEY, value TEXT NOT NULL);";

// An earlier version of this database kept all the small data as one JSON row of the business table.
constexpr const char *kOneRow = "meta";

struct TableSql {
    const char *put;
    const char *drop;
    const char *clear;
    const char *read;
};

// The tables differ in column names but share the order id or key, then text, and the same
// placeholders, so putRows() and readRows() serve them all.
TableSql sqlOf(CatalogDb::Table t)
{
    switch (t) {
    case CatalogDb::Table::products:
        // OR REPLACE removes the old row and inserts a new one with a new rowid, so a rewritten
        // product moves to the end of the order readProducts() follows.
        return {"INSERT OR REPLACE INTO products (id, row) VALUES (?, ?)", "DELETE FROM products WHERE id = ?",
                "DELETE FROM products", "SELECT id, row FROM products"};
    case CatalogDb::Table::customers:
        return {"INSERT OR REPLACE INTO customers (id, row) VALUES (?, ?)", "DELETE FROM customers WHERE id = ?",
                "DELETE FROM customers", "SELECT id, row FROM customers"};
    case CatalogDb::Table::productData:
        return {"INSERT OR REPLACE INTO product_data (key, value) VALUES (?, ?)",
                "DELETE FROM product_data WHERE key = ?", "DELETE FROM product_data",
                "SELECT key, value FROM product_data"};
    case CatalogDb::Table::customerData:
        return {"INSERT OR REPLACE INTO customer_data (key, value) VALUES (?, ?)",
                "DELETE FROM customer_data WHERE key = ?", "DELETE FROM customer_data",
                "SELECT key, value FROM customer_data"};
    case CatalogDb::Table::business:
        return {"INSERT OR REPLACE INTO business (key, value) VALUES (?, ?)", "DELETE FROM business WHERE key = ?",
                "DELETE FROM business", "SELECT key, value FROM business"};
    case CatalogDb::Table::syncTimes:
        return {"INSERT OR REPLACE INTO sync_times (key, value) VALUES (?, ?)",
                "DELETE FROM sync_times WHERE key = ?", "DELETE FROM sync_times", "SELECT key, value FROM sync_times"};
    }
    return {};
}

// Opens no transaction itself: after a false, some rows may already be changed, and the caller has
// to roll back.
bool putRows(SqlConnection &c, const CatalogDb::Rows &rows)
{
    const TableSql sql = sqlOf(rows.table);
    // Clearing comes before the rows go in, so a whole table given with no rows ends up empty.
    if (rows.whole && !c.exec(sql.clear))
        return false;
    SqlStatement put(c.handle(), sql.put);
    SqlStatement drop(c.handle(), sql.drop);
    for (const auto &[id, text] : rows.rows) {
        SqlStatement &s = text.isEmpty() ? drop : put;
        // Both statements are reused for many rows, and SQLite takes new bindings only once a
        // stepped statement has been reset.
        s.reset();
        s.bind(1, id);
        if (!text.isEmpty())
            s.bind(2, text);
        if (!s.run())
            return false;
    }
    return true;
}

// The rows, in one transaction of their own.
bool commitRows(SqlConnection &c, const QList<CatalogDb::Rows> &all)
{
    if (!c.begin())
        return false;
    for (const CatalogDb::Rows &rows : all)
        if (!putRows(c, rows)) {
            c.rollback();
            return false;
        }
    return c.commit();
}

// `ok` is only ever lowered here, so one flag can be passed through several reads and still show
// an early failure.
QList<CatalogDb::Row> readRows(SqlConnection &c, CatalogDb::Table t, bool &ok)
{
    QList<CatalogDb::Row> rows;
    SqlStatement read(c.handle(), sqlOf(t).read);
    while (read.next())
        rows.append({read.text(0), read.bytes(1)});
    ok = ok && !read.failed();
    return rows;
}

// A table of small data by key; none when it holds nothing.
std::optional<QJsonObject> readData(SqlConnection &c, CatalogDb::Table t, bool &ok)
{
    const QList<CatalogDb::Row> rows = readRows(c, t, ok);
    if (rows.isEmpty())
        return std::nullopt;
    QJsonObject data;
    // A value that does not parse is left out and the other keys are kept, so the object can be
    // empty although the table has rows.
    for (const auto &[key, text] : rows)
        if (const std::optional<QJsonValue> v = parseJsonText(text))
            data.insert(key, *v);
    return data;
}

// The small data of the earlier single row, moved to a row per key.
bool splitOneRow(SqlConnection &c)
{
    SqlStatement read(c.handle(), "SELECT value FROM business WHERE key = 'meta'");
    // No such row is the usual case, once the data has been split or when it never had that form.
    if (!read.next())
        return true;
    const std::optional<QJsonValue> v = parseJsonText(read.bytes(0));
    // A value that is not an object yields no rows, but the old row is still removed. The empty
    // text appended below deletes it in the same transaction that writes the split keys, so a stop
    // in between cannot lose them.
    QList<CatalogDb::Rows> rows = CatalogDb::dataRows(v && v->isObject() ? v->toObject() : QJsonObject());
    rows.append({CatalogDb::Table::business, false, {{QString::fromLatin1(kOneRow), QByteArray()}}});
    return commitRows(c, rows);
}

} // namespace

// For tenant "7" the key is "catalog_7", which names the former document, and the database is
// catalog_7.db in the same folder.
CatalogDb::CatalogDb(LocalStore &docs, const QString &tenantId)
    : _docs(docs), _key(u"catalog_"_s + tenantId), _db(RecordDb::openAt(fileOf(docs.dir(), tenantId)))
{
}

QString CatalogDb::fileOf(const QString &dir, const QString &tenantId)
{
    return dir + u"/catalog_"_s + tenantId + u".db"_s;
}

// A key not named here goes to the business table. Changing the table of a key needs a move of the
// rows already stored, since load() reads each table as it stands.
CatalogDb::Table CatalogDb::tableOfKey(const QString &key)
{
    if (key == "categories"_L1)
        return Table::productData;
    if (key == "loyalty_required"_L1)
        return Table::customerData;
    if (key == "server_time"_L1 || key == "last_sync"_L1)
        return Table::syncTimes;
    return Table::business;
}

// Groups the members by table, with one entry per table: "categories", "last_sync" and
// "server_time" give one row for productData and two for syncTimes. `whole` stays false, so keys
// that are not given keep their stored values.
QList<CatalogDb::Rows> CatalogDb::dataRows(const QJsonObject &data)
{
    QList<Rows> out;
    for (auto it = data.constBegin(); it != data.constEnd(); ++it) {
        const Table t = tableOfKey(it.key());
        auto rows = std::find_if(out.begin(), out.end(), [&](const Rows &r) { return r.table == t; });
        if (rows == out.end()) {
            out.append({t, false, {}});
            // The append may have moved the list's storage, so the iterator is taken again.
            rows = out.end() - 1;
        }
        rows->rows.append({it.key(), jsonText(it.value())});
    }
    return out;
}

QCoro::Task<CatalogDb::Loaded> CatalogDb::load(FormerReader former)
{
    const std::shared_ptr<RecordDb> db = _db;
    const QString path = db->path();
    // The check gets only the path, no connection, and is awaited before the job below is handed
    // over, so that job works on a file already checked.
    QFuture<bool> checked = db->runClosed([path] { return RecordDb::setAsideIfDamaged(path).has_value(); });
    const bool damaged = co_await checked;

    // The job takes the store's pointer and a copy of the key instead of `this`, so once handed
    // over it needs only the store to stay alive.
    LocalStore *docs = &_docs;
    const QString key = _key;
    QFuture<Loaded> work = db->run([docs, key, damaged, former = std::move(former)](SqlConnection *c) {
        Loaded l;
        l.damaged = damaged;
        if (!c || !c->ensure(kSchema))
            return l;
        // A document found is the catalogue as it stood then: moved in whole, in one transaction, then set
        // aside. Found again (the till stopped in between), it is moved in again to the same rows.
        if (const std::optional<QByteArray> text = docs->readText(key)) {
            // A document holding just "null" counts as an empty catalogue, not as a damaged one:
            // it is moved in with no rows and empties the tables.
            if (std::optional<Former> read = text->trimmed() == "null" ? Former() : former(*text)) {
                QList<Rows> rows{{Table::products, true, read->products},
                                 {Table::customers, true, read->customers}};
                // The small tables are cleared by entries of their own, and the data rows follow
                // with `whole` false. In the other order the clearing would delete the rows just
                // written.
                for (const Table t : {Table::productData, Table::customerData, Table::business, Table::syncTimes})
                    rows.append({t, true, {}});
                for (Rows &data : dataRows(read->data))
                    rows.append(std::move(data));
                // If the commit fails the document stays where it is, so the next load tries the
                // move again.
                if (commitRows(*c, rows)) {
                    RecordDb::setAsideMoved(docs->dir() + QLatin1Char('/') + key + u".json"_s);
                    // The rows just written are the ones to read: they are handed on as they are.
                    l.products = std::move(read->products);
                    l.customers = std::move(read->customers);
                    l.moved = true;
                }
            } else {
                // Not read whole: set aside as the store does with a document it cannot parse; the
                // server gives the catalogue again.
                docs->setAside(key);
                l.damaged = true;
            }
        }
        // Runs before the reads below, so that keys from the single row are already in their own
        // tables when those are read.
        bool ok = splitOneRow(*c);
        if (!l.moved)
            l.customers = readRows(*c, Table::customers, ok);
        l.productData = readData(*c, Table::productData, ok);
        l.customerData = readData(*c, Table::customerData, ok);
        l.business = readData(*c, Table::business, ok);
        l.syncTimes = readData(*c, Table::syncTimes, ok);
        return l;
    });
    co_return co_await work;
}

// The caller starts at 0 and passes `last` back as `after` until `end`. With a limit of 500, 1200
// products come as 500, 500 and 200, the short chunk ending it; 1000 products need a third, empty
// chunk to show the end.
QCoro::Task<CatalogDb::Chunk> CatalogDb::readProducts(qint64 after, int limit)
{
    QFuture<Chunk> work = _db->run([after, limit](SqlConnection *c) {
        Chunk chunk;
        // A chunk without rows hands the same position back instead of falling to 0, the start.
        chunk.last = after;
        if (!c || !c->ensure(kSchema)) {
            chunk.failed = true;
            return chunk;
        }
        SqlStatement read(c->handle(), "SELECT rowid, id, row FROM products WHERE rowid > ? ORDER BY rowid LIMIT ?");
        read.bind(1, after);
        read.bind(2, qint64(limit));
        chunk.rows.reserve(limit);
        while (read.next()) {
            chunk.last = read.integer(0);
            chunk.rows.append({read.text(1), read.bytes(2)});
        }
        chunk.failed = read.failed();
        chunk.end = chunk.failed || chunk.rows.size() < limit;
        return chunk;
    });
    co_return co_await work;
}

QCoro::Task<std::optional<QByteArray>> CatalogDb::readProduct(QString id)
{
    QFuture<std::optional<QByteArray>> work = _db->run([id = std::move(id)](SqlConnection *c) -> std::optional<QByteArray> {
        if (!c || !c->ensure(kSchema))
            return std::nullopt;
        SqlStatement read(c->handle(), "SELECT row FROM products WHERE id = ?");
        read.bind(1, id);
        if (!read.next())
            return std::nullopt;
        return read.bytes(0);
    });
    co_return co_await work;
}

QFuture<void> CatalogDb::close()
{
    return _db->close();
}

// The parts are called on the worker, so whatever they capture must still be valid there. They are
// applied in order: for the same id, a later part wins.
QCoro::Task<bool> CatalogDb::write(QList<Part> parts)
{
    QFuture<bool> work = _db->run([parts = std::move(parts)](SqlConnection *c) {
        if (!c || !c->ensure(kSchema))
            return false;
        // Every part is built before the transaction begins, so it is not held open while the rows
        // are encoded.
        QList<Rows> all;
        for (const Part &part : parts)
            all.append(part());
        return commitRows(*c, all);
    });
    co_return co_await work;
}
