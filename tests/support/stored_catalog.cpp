/*
 * Reads and replaces what a tenant's catalogue database holds, going to the file through a
 * connection opened for each read or write and not through a running catalogue. Reads turn the
 * stored JSON text back into values, and a database that does not open reads as empty.
 */
#include "support/stored_catalog.h"

#include "core/catalog_db.h"
#include "core/json_text.h"

namespace testing_support {

namespace {

// The query must select the id first and the JSON second. A row whose JSON does not parse, or is
// not an object, keeps its id with an empty object.
QHash<QString, QJsonObject> rowsOf(const QString &dataDir, const QString &tenant, const char *sql)
{
    QHash<QString, QJsonObject> out;
    const std::unique_ptr<SqlConnection> c = SqlConnection::open(CatalogDb::fileOf(dataDir, tenant), false);
    if (!c)
        return out;
    SqlStatement read(c->handle(), sql);
    while (read.next())
        out.insert(read.text(0), parseJsonText(read.bytes(1)).value_or(QJsonValue()).toObject());
    return out;
}

} // namespace

QHash<QString, QJsonObject> storedProducts(const QString &dataDir, const QString &tenant)
{
    return rowsOf(dataDir, tenant, "SELECT id, row FROM products");
}

QHash<QString, QJsonObject> storedCustomers(const QString &dataDir, const QString &tenant)
{
    return rowsOf(dataDir, tenant, "SELECT id, row FROM customers");
}

QJsonObject storedBusiness(const QString &dataDir, const QString &tenant)
{
    QJsonObject all;
    // The four tables are merged into one object in this order, so a key present in two of them
    // ends with the value from the later table.
    for (const char *sql : {"SELECT key, value FROM product_data", "SELECT key, value FROM customer_data",
                            "SELECT key, value FROM business", "SELECT key, value FROM sync_times"}) {
        const std::unique_ptr<SqlConnection> c = SqlConnection::open(CatalogDb::fileOf(dataDir, tenant), false);
        if (!c)
            return all;
        SqlStatement read(c->handle(), sql);
        while (read.next())
            all.insert(read.text(0), parseJsonText(read.bytes(1)).value_or(QJsonValue()));
    }
    return all;
}

// All keys go into the business table and the other three are left empty, so storedBusiness then
// reads back just these keys.
bool putStoredBusiness(const QString &dataDir, const QString &tenant, const QJsonObject &business)
{
    const std::unique_ptr<SqlConnection> c = SqlConnection::open(CatalogDb::fileOf(dataDir, tenant), true);
    // The deletions and the inserts share one transaction, so the old data is replaced only when
    // the final COMMIT succeeds.
    if (!c || !c->exec("BEGIN; DELETE FROM product_data; DELETE FROM customer_data; DELETE FROM business;"
                       "DELETE FROM sync_times;"))
        return false;
    SqlStatement put(c->handle(), "INSERT INTO business (key, value) VALUES (?, ?)");
    for (auto it = business.constBegin(); it != business.constEnd(); ++it) {
        // The one statement serves every key, so it is reset before new values are bound.
        put.reset();
        put.bind(1, it.key());
        put.bind(2, jsonText(it.value()));
        if (!put.run())
            return false;
    }
    return c->exec("COMMIT");
}

} // namespace testing_support
