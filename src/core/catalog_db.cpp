#include "core/catalog_db.h"

#include "core/json_text.h"
#include "core/store.h"

#include <QCoroFuture>

using namespace Qt::StringLiterals;

namespace {

constexpr const char *kSchema = "CREATE TABLE IF NOT EXISTS products (id TEXT PRIMARY KEY, row TEXT NOT NULL);"
                                "CREATE TABLE IF NOT EXISTS customers (id TEXT PRIMARY KEY, row TEXT NOT NULL);"
                                "CREATE TABLE IF NOT EXISTS business (key TEXT PRIMARY KEY, value TEXT NOT NULL);";

bool putRows(SqlConnection &c, const char *table, const QList<CatalogDb::Row> &rows, bool whole)
{
    const QByteArray name(table);
    if (whole && !c.exec(("DELETE FROM " + name).constData()))
        return false;
    SqlStatement put(c.handle(), ("INSERT OR REPLACE INTO " + name + " (id, row) VALUES (?, ?)").constData());
    SqlStatement drop(c.handle(), ("DELETE FROM " + name + " WHERE id = ?").constData());
    for (const auto &[id, text] : rows) {
        SqlStatement &s = text.isEmpty() ? drop : put;
        s.reset();
        s.bind(1, id);
        if (!text.isEmpty())
            s.bind(2, text);
        if (!s.run())
            return false;
    }
    return true;
}

// The change's rows, in the open transaction.
bool apply(SqlConnection &c, const CatalogDb::Change &change)
{
    if (!putRows(c, "products", change.products, change.whole) || !putRows(c, "customers", change.customers, change.whole))
        return false;
    if (!change.meta)
        return true;
    SqlStatement put(c.handle(), "INSERT OR REPLACE INTO business (key, value) VALUES ('meta', ?)");
    put.bind(1, jsonText(*change.meta));
    return put.run();
}

QList<CatalogDb::Row> readRows(SqlConnection &c, const char *sql, bool &ok)
{
    QList<CatalogDb::Row> rows;
    SqlStatement read(c.handle(), sql);
    while (read.next())
        rows.append({read.text(0), read.bytes(1)});
    ok = ok && !read.failed();
    return rows;
}

} // namespace

CatalogDb::CatalogDb(LocalStore &docs, const QString &tenantId)
    : _docs(docs), _key(u"catalog_"_s + tenantId), _db(RecordDb::openAt(fileOf(docs.dir(), tenantId)))
{
}

QString CatalogDb::fileOf(const QString &dir, const QString &tenantId)
{
    return dir + u"/catalog_"_s + tenantId + u".db"_s;
}

QCoro::Task<CatalogDb::Loaded> CatalogDb::load(FormerReader former)
{
    const std::shared_ptr<RecordDb> db = _db;
    const QString path = db->path();
    QFuture<bool> checked = db->runClosed([path] { return RecordDb::setAsideIfDamaged(path).has_value(); });
    const bool damaged = co_await checked;

    LocalStore *docs = &_docs;
    const QString key = _key;
    QFuture<Loaded> work = db->run([docs, key, damaged, former = std::move(former)](SqlConnection *c) {
        Loaded l;
        l.damaged = damaged;
        if (!c || !c->exec(kSchema))
            return l;
        // A document found is the catalogue as it stood then: moved in whole, in one transaction, then set
        // aside. Found again (the till stopped in between), it is moved in again to the same rows.
        if (const std::optional<QByteArray> text = docs->readText(key)) {
            bool moved = false;
            if (std::optional<Change> change = text->trimmed() == "null" ? Change() : former(*text)) {
                change->whole = true;
                moved = c->begin() && apply(*c, *change) && c->commit();
                if (!moved)
                    c->rollback();
            } else {
                // Not read whole: set aside as the store does with a document it cannot parse; the
                // server gives the catalogue again.
                docs->setAside(key);
                l.damaged = true;
            }
            if (moved)
                RecordDb::setAsideMoved(docs->dir() + QLatin1Char('/') + key + u".json"_s);
        }
        bool ok = true;
        l.products = readRows(*c, "SELECT id, row FROM products", ok);
        l.customers = readRows(*c, "SELECT id, row FROM customers", ok);
        SqlStatement meta(c->handle(), "SELECT value FROM business WHERE key = 'meta'");
        if (meta.next())
            if (const std::optional<QJsonValue> v = parseJsonText(meta.bytes(0)); v && v->isObject())
                l.meta = v->toObject();
        return l;
    });
    co_return co_await work;
}

QCoro::Task<bool> CatalogDb::write(Change change)
{
    QFuture<bool> work = _db->run([change = std::move(change)](SqlConnection *c) {
        if (!c || !c->exec(kSchema) || !c->begin())
            return false;
        if (!apply(*c, change)) {
            c->rollback();
            return false;
        }
        return c->commit();
    });
    co_return co_await work;
}
