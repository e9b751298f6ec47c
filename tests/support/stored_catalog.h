#pragma once
// The catalogue as a restarted till finds it on disk.
#include <QHash>
#include <QJsonObject>
#include <QString>

namespace testing_support {

// The product rows of a tenant's catalogue database, by id.
QHash<QString, QJsonObject> storedProducts(const QString &dataDir, const QString &tenant);
QHash<QString, QJsonObject> storedCustomers(const QString &dataDir, const QString &tenant);
// The business data, the categories, the loyalty threshold and the sync's times, as stored with the rows.
QJsonObject storedBusiness(const QString &dataDir, const QString &tenant);
// Replaces all of that with the given keys (stored as business data): a marker a later write of a
// key would change.
bool putStoredBusiness(const QString &dataDir, const QString &tenant, const QJsonObject &business);

} // namespace testing_support
