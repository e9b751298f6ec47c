#include "support/stored_catalog.h"

#include "core/catalog_db.h"
#include "core/json_text.h"

namespace testing_support {

namespace {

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
    return rowsOf(dataDir, tenant, "SELECT key, value FROM business").value(QStringLiteral("meta"));
}

bool putStoredBusiness(const QString &dataDir, const QString &tenant, const QJsonObject &business)
{
    const std::unique_ptr<SqlConnection> c = SqlConnection::open(CatalogDb::fileOf(dataDir, tenant), true);
    if (!c)
        return false;
    SqlStatement put(c->handle(), "UPDATE business SET value = ? WHERE key = 'meta'");
    put.bind(1, jsonText(business));
    return put.run();
}

} // namespace testing_support
