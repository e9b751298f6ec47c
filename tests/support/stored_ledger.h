#pragma once
// The device's sales ledger as a restarted till finds it on disk, and a way to make its next write fail.
#include "core/record_db.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace testing_support {

// The sales a tenant's ledger database holds, newest first.
QList<QJsonObject> storedSales(const QString &dataDir, const QString &tenant);
// Their device invoice numbers ("invoice_no"), newest first.
QStringList storedNumbers(const QString &dataDir, const QString &tenant);
// The ids of the sales with stock lines in it, in id order.
QStringList storedStockSales(const QString &dataDir, const QString &tenant);

// Holds the write lock of a tenant's ledger while it lives, as another writer would: the ledger's writes
// fail once they have waited their turn, as on a disk that will not take them.
class LedgerBlocker {
public:
    LedgerBlocker(const QString &dataDir, const QString &tenant);
    ~LedgerBlocker();
    bool holding() const { return _holding; }
    void release();

private:
    std::unique_ptr<SqlConnection> _c;
    bool _holding = false;
};

} // namespace testing_support
