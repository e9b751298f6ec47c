#pragma once
// The tenant's catalogue on the device: product and customer rows by id (the source of truth), the
// typed lists built from them, and the business data that comes with the delta sync (categories,
// branches, seller, industry, specialists, e-invoicing state, loyalty threshold).
#include "data/branch.h"
#include "data/customer.h"
#include "data/product.h"
#include "data/product_category.h"
#include "data/seller.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QCoroTask>
#include <optional>
#include <utility>

class Api;
class LocalStore;

// The normal form of a Saudi phone number: ASCII digits only, without the country code, a bare
// nine-digit mobile number with its leading 0 ("05...").
QString normPhone(const QString &text);

class CatalogService : public QObject {
    Q_OBJECT
public:
    enum class Profile { retail, food, beauty, pro };

    CatalogService(Api *api, LocalStore *store, QObject *parent = nullptr);

    QCoro::Task<> load(QString tenantId);
    // Fetches the changes since the last server time (all of it when full or on the first sync). False when
    // it did not run (no tenant, a sync running) or failed; the last good catalogue stays.
    QCoro::Task<bool> sync(std::optional<QString> branchId, bool full = false);
    // The operator's text for why the last sync that ran failed; none once one succeeds.
    const std::optional<QString> &lastError() const { return _lastError; }

    std::optional<Product> byBarcode(const QString &code) const;
    std::optional<Customer> byPhone(const QString &phone) const;

    // Merge a row the server returned after a write (missing keys keep their values).
    QCoro::Task<> upsertProduct(QJsonObject row);
    QCoro::Task<> upsertCustomer(QJsonObject row);
    // Lowers the stock of tracked products right after a sale; the server's stock replaces it at the next sync.
    void applyLocalSale(const QList<std::pair<QString, int>> &lines);

    const std::optional<QString> &tenantId() const { return _tenantId; }
    const QHash<QString, QJsonObject> &productRows() const { return _productRows; }
    const QHash<QString, QJsonObject> &customerRows() const { return _customerRows; }
    const QList<ProductCategory> &categories() const { return _categories; }
    const QList<Branch> &branches() const { return _branches; }
    const Seller &seller() const { return _seller; }
    const QString &industry() const { return _industry; }
    const QList<QJsonObject> &specialists() const { return _specialists; }
    const QJsonObject &zatca() const { return _zatca; }
    int loyaltyRequired() const { return _loyaltyRequired; }
    const std::optional<QDateTime> &serverTime() const { return _serverTime; }
    const std::optional<QDateTime> &lastSync() const { return _lastSync; }
    bool syncing() const { return _syncing; }
    const QList<Product> &products() const { return _products; }
    const QList<Customer> &customers() const { return _customers; }

    bool zatcaActive() const;
    bool supportsB2B() const;
    Profile profile() const;

signals:
    void changed();
    // The seller's logo address, each time seller data is applied. The receipt logo cache listens (it
    // belongs to printing, which services do not reach) and is handed the store where the services are
    // wired.
    void logoWanted(std::optional<QString> url);

private:
    QString _file() const;
    void _applyMeta(const QJsonObject &m);
    QCoro::Task<> _loadIndustry(std::optional<QString> branchId);
    void _rebuild();
    QCoro::Task<bool> _persist();
    QJsonObject _document() const;

    Api *_api;
    LocalStore *_store;
    std::optional<QString> _tenantId;
    QHash<QString, QJsonObject> _productRows;
    QHash<QString, QJsonObject> _customerRows;
    QList<ProductCategory> _categories;
    QList<Branch> _branches;
    Seller _seller;
    QString _industry = QStringLiteral("general");
    QList<QJsonObject> _specialists;
    QJsonObject _zatca;
    int _loyaltyRequired = 10;
    std::optional<QDateTime> _serverTime;
    std::optional<QDateTime> _lastSync;
    bool _syncing = false;
    std::optional<QString> _lastError;
    QList<Product> _products;
    QList<Customer> _customers;
    // Lookups over the lists: the first product of a barcode or SKU (trimmed, upper case), the first
    // customer of a normalised phone.
    QHash<QString, qsizetype> _byBarcode;
    QHash<QString, qsizetype> _bySku;
    QHash<QString, qsizetype> _byPhone;
};
