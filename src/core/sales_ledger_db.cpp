#include "core/sales_ledger_db.h"

#include "core/json_text.h"
#include "core/store.h"

#include <QFileInfo>
#include <QSet>
#include <QCoroFuture>
#include <algorithm>
#include <functional>
#include <tuple>

using namespace Qt::StringLiterals;

namespace {

// `n` keeps the order the sales were made in; a sale written again keeps its place.
constexpr const char *kSchema = "CREATE TABLE IF NOT EXISTS sales ("
                                " n INTEGER PRIMARY KEY,"
                                " id TEXT NOT NULL UNIQUE,"
                                " status TEXT NOT NULL,"
                                " record TEXT NOT NULL);"
                                "CREATE INDEX IF NOT EXISTS sales_status ON sales (status, n);"
                                // Not tied to the sale's row: a synced sale may be let go while the
                                // catalogue does not count its stock yet.
                                "CREATE TABLE IF NOT EXISTS sale_stock ("
                                " sale_id TEXT NOT NULL,"
                                " product_id TEXT NOT NULL,"
                                " qty INTEGER NOT NULL,"
                                " after TEXT,"
                                " PRIMARY KEY (sale_id, product_id));";

struct Row {
    QString id;
    QString status;
    QByteArray record;
};

std::optional<Row> rowOf(const QJsonObject &m)
{
    const QString id = m.value(u"id"_s).toString();
    if (id.isEmpty())
        return std::nullopt;
    return Row{id, m.value(u"status"_s).toString(), jsonText(m)};
}

// Inserts the rows a move or a rescue carries over; a sale already there stays as it is.
bool insertNew(SqlConnection &c, const QList<Row> &rows)
{
    SqlStatement insert(c.handle(), "INSERT OR IGNORE INTO sales (id, status, record) VALUES (?, ?, ?)");
    for (const Row &r : rows) {
        insert.reset();
        if (!insert.bind(1, r.id).bind(2, r.status).bind(3, r.record).run())
            return false;
    }
    return true;
}

// Inserts the stock lines a rescue carries over; a line already there stays as it is.
bool insertNewStock(SqlConnection &c, const QList<SalesLedgerDb::StockLine> &lines)
{
    SqlStatement insert(c.handle(), "INSERT OR IGNORE INTO sale_stock (sale_id, product_id, qty, after) VALUES (?, ?, ?, ?)");
    for (const SalesLedgerDb::StockLine &l : lines) {
        insert.reset(); // an unbound mark stays NULL
        insert.bind(1, l.saleId).bind(2, l.productId).bind(3, l.qty);
        if (l.after)
            insert.bind(4, *l.after);
        if (!insert.run())
            return false;
    }
    return true;
}

// What a damaged database still gives: its sales and the stock lines the unsent ones take, each table as
// far as it reads.
struct Rescued {
    QList<Row> rows;
    QList<SalesLedgerDb::StockLine> stock;
};

// The rows of a table as far as they read: from the first row on, then from the last one back, so a
// damaged page in the middle costs only the rows on it. `take` reads one row and gives its order and
// key (an empty key: no row), each row once, in the table's order.
template <class T>
QList<T> readAround(SqlConnection &c, const char *forward, const char *backward,
                    const std::function<std::tuple<qint64, QString, T>(const SqlStatement &)> &take)
{
    QSet<QString> seen;
    QList<std::pair<qint64, T>> found;
    for (const char *sql : {forward, backward}) {
        SqlStatement read(c.handle(), sql);
        while (read.next()) {
            auto [order, key, row] = take(read);
            if (key.isEmpty() || seen.contains(key))
                continue;
            seen.insert(key);
            found.append({order, std::move(row)});
        }
    }
    std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<T> out;
    out.reserve(found.size());
    for (auto &f : found)
        out.append(std::move(f.second));
    return out;
}

Rescued rescue(const QString &path)
{
    Rescued r;
    const std::unique_ptr<SqlConnection> c = SqlConnection::open(path, true);
    if (!c)
        return r;
    r.rows = readAround<Row>(*c, "SELECT n, id, status, record FROM sales ORDER BY n ASC",
                             "SELECT n, id, status, record FROM sales ORDER BY n DESC", [](const SqlStatement &s) {
                                 const QString id = s.text(1);
                                 return std::tuple{s.integer(0), id, Row{id, s.text(2), s.bytes(3)}};
                             });
    // Without them the stock an unsent sale took would show as given back until the next sync.
    r.stock = readAround<SalesLedgerDb::StockLine>(
        *c, "SELECT rowid, sale_id, product_id, qty, after FROM sale_stock ORDER BY rowid ASC",
        "SELECT rowid, sale_id, product_id, qty, after FROM sale_stock ORDER BY rowid DESC", [](const SqlStatement &s) {
            SalesLedgerDb::StockLine l{s.text(1), s.text(2), s.integer(3),
                                       s.isNull(4) ? std::nullopt : std::optional<QString>(s.text(4))};
            const QString key = l.saleId.isEmpty() ? QString() : l.saleId + QLatin1Char('\n') + l.productId;
            return std::tuple{s.integer(0), key, std::move(l)};
        });
    return r;
}

// Checks the file on the worker, its connection closed: what still reads of one set aside as damaged, to
// be carried into a new file.
std::optional<Rescued> checkFile(const QString &path)
{
    const std::optional<QString> aside = RecordDb::setAsideIfDamaged(path);
    if (!aside)
        return std::nullopt;
    return rescue(*aside);
}

// The former document's sales, oldest first, and whether it read whole.
std::pair<QList<Row>, bool> documentRows(const QByteArray &text)
{
    QList<Row> rows;
    const std::optional<QJsonValue> whole = parseJsonText(text);
    const bool sound = whole && whole->isArray();
    QList<QByteArray> elements;
    if (sound) {
        for (const QJsonValue &v : whole->toArray())
            if (v.isObject())
                if (const std::optional<Row> r = rowOf(v.toObject()))
                    rows.prepend(*r);
        return {rows, true};
    }
    for (const QByteArray &e : SalesLedgerDb::readableElements(text)) {
        const std::optional<QJsonValue> v = parseJsonText(e);
        if (v && v->isObject())
            if (const std::optional<Row> r = rowOf(v->toObject()))
                rows.prepend(*r);
    }
    return {rows, false};
}

} // namespace

SalesLedgerDb::SalesLedgerDb(LocalStore &docs, const QString &tenantId)
    : _docs(docs), _tenant(tenantId), _key(u"sales_"_s + tenantId), _db(RecordDb::openAt(fileOf(docs.dir(), tenantId)))
{
}

QString SalesLedgerDb::fileOf(const QString &dir, const QString &tenantId)
{
    return dir + u"/sales_"_s + tenantId + u".db"_s;
}

QCoro::Task<SalesLedgerDb::Loaded> SalesLedgerDb::load()
{
    const std::shared_ptr<RecordDb> db = _db;
    const QString path = db->path();
    QFuture<std::optional<Rescued>> checked = db->runClosed([path] { return checkFile(path); });
    const std::optional<Rescued> rescued = co_await checked;

    LocalStore *docs = &_docs;
    const QString key = _key;
    QFuture<Loaded> work = db->run([docs, key, rescued](SqlConnection *c) {
        Loaded l;
        l.damaged = rescued.has_value();
        // A file that can't be opened loads as empty: every sale is then refused as not stored.
        if (!c || !c->ensure(kSchema))
            return l;
        if (rescued && !(c->begin() && insertNew(*c, rescued->rows) && insertNewStock(*c, rescued->stock) && c->commit()))
            c->rollback();
        // The former document: moved in in one transaction, then set aside. Found again (the till stopped
        // in between), it is moved in again: a sale already in keeps its row, so none is doubled.
        if (const std::optional<QByteArray> text = docs->readText(key)) {
            auto [rows, sound] = documentRows(*text);
            const bool moved = c->begin() && insertNew(*c, rows) && c->commit();
            if (!moved) {
                c->rollback();
            } else if (!sound) {
                // Kept under the damaged name, so the operator is told and support can read what did not.
                docs->setAside(key);
                l.damaged = true;
            } else {
                RecordDb::setAsideMoved(docs->dir() + QLatin1Char('/') + key + u".json"_s);
            }
        }
        SqlStatement read(c->handle(), "SELECT record FROM sales ORDER BY n DESC");
        while (read.next())
            l.records.append(read.bytes(0));
        SqlStatement stock(c->handle(), "SELECT sale_id, product_id, qty, after FROM sale_stock");
        while (stock.next())
            l.stock.append(StockLine{stock.text(0), stock.text(1), stock.integer(2),
                                     stock.isNull(3) ? std::nullopt : std::optional<QString>(stock.text(3))});
        return l;
    });
    co_return co_await work;
}

QCoro::Task<bool> SalesLedgerDb::put(QList<QJsonObject> records, QStringList dropped, QList<StockLine> stock)
{
    QFuture<bool> work = _db->run([records = std::move(records), dropped = std::move(dropped),
                                   stock = std::move(stock)](SqlConnection *c) {
        if (!c || !c->ensure(kSchema) || !c->begin())
            return false;
        SqlStatement upsert(c->handle(),
                            "INSERT INTO sales (id, status, record) VALUES (?, ?, ?)"
                            " ON CONFLICT (id) DO UPDATE SET status = excluded.status, record = excluded.record");
        for (const QJsonObject &m : records) {
            const std::optional<Row> r = rowOf(m);
            if (!r)
                continue;
            upsert.reset();
            if (!upsert.bind(1, r->id).bind(2, r->status).bind(3, r->record).run()) {
                c->rollback();
                return false;
            }
        }
        SqlStatement line(c->handle(), "INSERT OR REPLACE INTO sale_stock (sale_id, product_id, qty) VALUES (?, ?, ?)");
        for (const StockLine &l : stock) {
            line.reset();
            if (!line.bind(1, l.saleId).bind(2, l.productId).bind(3, l.qty).run()) {
                c->rollback();
                return false;
            }
        }
        SqlStatement drop(c->handle(), "DELETE FROM sales WHERE id = ?");
        for (const QString &id : dropped) {
            drop.reset();
            if (!drop.bind(1, id).run()) {
                c->rollback();
                return false;
            }
        }
        return c->commit();
    });
    co_return co_await work;
}

namespace {

// Runs one statement per sale id, in one transaction; `bindRest` binds what follows the id.
bool perSale(SqlConnection *c, const char *sql, const QStringList &saleIds, const std::function<void(SqlStatement &)> &bindRest)
{
    if (!c || !c->ensure(kSchema) || !c->begin())
        return false;
    SqlStatement each(c->handle(), sql);
    for (const QString &id : saleIds) {
        each.reset();
        each.bind(1, id);
        bindRest(each);
        if (!each.run()) {
            c->rollback();
            return false;
        }
    }
    return c->commit();
}

} // namespace

QCoro::Task<bool> SalesLedgerDb::markStock(QStringList saleIds, QString after)
{
    QFuture<bool> work = _db->run([saleIds = std::move(saleIds), after = std::move(after)](SqlConnection *c) {
        return perSale(c, "UPDATE sale_stock SET after = ?2 WHERE sale_id = ?1", saleIds,
                       [&after](SqlStatement &s) { s.bind(2, after); });
    });
    co_return co_await work;
}

QCoro::Task<bool> SalesLedgerDb::dropStock(QStringList saleIds)
{
    QFuture<bool> work = _db->run([saleIds = std::move(saleIds)](SqlConnection *c) {
        return perSale(c, "DELETE FROM sale_stock WHERE sale_id = ?", saleIds, [](SqlStatement &) {});
    });
    co_return co_await work;
}

QCoro::Task<> SalesLedgerDb::settled()
{
    QFuture<void> work = _db->run([](SqlConnection *) {});
    co_await work;
}

QCoro::Task<> SalesLedgerDb::close()
{
    QFuture<void> closed = _db->close();
    co_await closed;
}

std::optional<bool> SalesLedgerDb::holdsUnsent(const QString &dir, const QString &tenantId)
{
    const QString path = fileOf(dir, tenantId);
    if (!QFileInfo::exists(path))
        return std::nullopt;
    const std::unique_ptr<SqlConnection> c = SqlConnection::open(path, false);
    if (!c)
        return true;
    SqlStatement q(c->handle(), "SELECT 1 FROM sales WHERE status <> 'synced' LIMIT 1");
    const bool found = q.next();
    return found || q.failed();
}

QList<QByteArray> SalesLedgerDb::readableElements(const QByteArray &text)
{
    // A scan of the array's frame: each element ends at the comma or bracket at depth one, outside
    // strings. Whatever comes after the last complete element (a cut, garbage) is left out.
    QList<QByteArray> out;
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto skipSpace = [&] {
        while (i < n && (text[i] == ' ' || text[i] == '\n' || text[i] == '\r' || text[i] == '\t'))
            ++i;
    };
    skipSpace();
    if (i >= n || text[i] != '[')
        return out;
    ++i;
    while (i < n) {
        skipSpace();
        const qsizetype start = i;
        int depth = 0;
        bool inString = false;
        for (; i < n; ++i) {
            const char ch = text[i];
            if (inString) {
                if (ch == '\\')
                    ++i;
                else if (ch == '"')
                    inString = false;
                continue;
            }
            if (ch == '"')
                inString = true;
            else if (ch == '{' || ch == '[')
                ++depth;
            else if (ch == '}' || ch == ']') {
                if (depth == 0)
                    break;
                --depth;
            } else if (ch == ',' && depth == 0)
                break;
        }
        if (i >= n) {
            // The text ends here: the element is kept when it is whole (the array's end was cut).
            if (const QByteArray rest = text.mid(start).trimmed(); !rest.isEmpty() && depth == 0 && !inString)
                out.append(rest);
            break;
        }
        const QByteArray element = text.mid(start, i - start).trimmed();
        if (!element.isEmpty())
            out.append(element);
        if (text[i] == ']')
            break;
        ++i; // the comma
    }
    return out;
}
