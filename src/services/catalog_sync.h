#pragma once
// Loads a tenant's catalogue from the device and keeps it current with the server's delta sync: one
// answer fills the product catalogue, the customer directory and the business profile, each with its
// part, and their changed rows are written together in one transaction. Holds the sync's cursor.
#include "core/layer_export.h"

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QString>
#include <QCoroTask>
#include <memory>
#include <optional>

class Api;
class BusinessProfile;
class CatalogDb;
class CustomerDirectory;
class LocalStore;
class ProductCatalog;

class TARVO_SERVICES_EXPORT CatalogSync : public QObject {
    Q_OBJECT
public:
    CatalogSync(Api *api, LocalStore *store, ProductCatalog *products, CustomerDirectory *customers,
                BusinessProfile *business, QObject *parent = nullptr);

    QCoro::Task<> load(QString tenantId);
    // Lets the catalogue go and closes its database for good (sign-out removes its files); the next load
    // opens it again.
    QCoro::Task<> close();
    // Fetches the changes since the last server time (all of it when full or on the first sync). False when
    // it did not run (no tenant, a sync running) or failed; the last good catalogue stays.
    QCoro::Task<bool> sync(std::optional<QString> branchId, bool full = false);
    // The operator's text for why the last sync that ran failed; none once one succeeds.
    const std::optional<QString> &lastError() const { return _lastError; }

    const std::optional<QString> &tenantId() const { return _tenantId; }
    const std::optional<QDateTime> &serverTime() const { return _serverTime; }
    const std::optional<QDateTime> &lastSync() const { return _lastSync; }
    bool syncing() const { return _syncing; }
    // True while a load is still reading the stored products into the catalogue: the till sells from the
    // first of them on, and a sync waits until they are all in.
    bool listing() const { return _listing; }
    // True when the last load could not read every stored product: the till has those it read, and the
    // next sync fetches the whole catalogue instead of the changes since the stored cursor.
    bool unlisted() const { return _unlisted; }

signals:
    void changed();
    // The stored products are all in (or a newer load stopped the reading).
    void listed();

private:
    void _reset();
    QCoro::Task<> _listRest(std::shared_ptr<CatalogDb> db, qint64 after, quint64 generation);

    Api *_api;
    LocalStore *_store;
    ProductCatalog *_products;
    CustomerDirectory *_customers;
    BusinessProfile *_business;
    std::optional<QString> _tenantId;
    std::optional<QDateTime> _serverTime;
    std::optional<QDateTime> _lastSync;
    bool _syncing = false;
    bool _listing = false;
    bool _unlisted = false;
    std::optional<QString> _lastError;
    // Counts the loads, so a load or sync that finishes after a newer load drops its result.
    quint64 _generation = 0;
    std::shared_ptr<CatalogDb> _db;
    // The close of the database let go last, which the next load waits for before it opens the file.
    QFuture<void> _closed;
};
