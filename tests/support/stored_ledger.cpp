/*
 * Reads a tenant's sales ledger straight from its database file, and can hold a transaction open
 * on it to get in the way of other writers. Each read opens its own connection and gives an empty
 * list when that fails.
 */
#include "support/stored_ledger.h"

#include "core/json_text.h"
#include "core/sales_ledger_db.h"

namespace testing_support {

QList<QJsonObject> storedSales(const QString &dataDir, const QString &tenant)
{
    QList<QJsonObject> out;
    const std::unique_ptr<SqlConnection> c = SqlConnection::open(SalesLedgerDb::fileOf(dataDir, tenant), false);
    if (!c)
        return out;
    SqlStatement read(c->handle(), "SELECT record FROM sales ORDER BY n DESC");
    while (read.next())
        out.append(parseJsonText(read.bytes(0)).value_or(QJsonValue()).toObject());
    return out;
}

QStringList storedNumbers(const QString &dataDir, const QString &tenant)
{
    QStringList out;
    // A sale without an invoice number adds an empty string, so entries stay in step with
    // storedSales.
    for (const QJsonObject &m : storedSales(dataDir, tenant))
        out.append(m.value(QStringLiteral("invoice_no")).toString());
    return out;
}

QStringList storedStockSales(const QString &dataDir, const QString &tenant)
{
    QStringList out;
    const std::unique_ptr<SqlConnection> c = SqlConnection::open(SalesLedgerDb::fileOf(dataDir, tenant), false);
    if (!c)
        return out;
    // A sale can have several stock rows; DISTINCT lists its id once.
    SqlStatement read(c->handle(), "SELECT DISTINCT sale_id FROM sale_stock ORDER BY sale_id");
    while (read.next())
        out.append(read.text(0));
    return out;
}

LedgerBlocker::LedgerBlocker(const QString &dataDir, const QString &tenant)
    : _c(SqlConnection::open(SalesLedgerDb::fileOf(dataDir, tenant), true))
{
    // Stays false if the database did not open or the transaction did not begin, so check
    // holding() before relying on the block.
    _holding = _c && _c->begin();
}

LedgerBlocker::~LedgerBlocker()
{
    release();
}

// The flag makes a second call do nothing, as when the destructor runs after an explicit release,
// and keeps a null connection from being used.
void LedgerBlocker::release()
{
    if (_holding)
        _c->rollback();
    _holding = false;
}

} // namespace testing_support
