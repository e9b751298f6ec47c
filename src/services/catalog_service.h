#pragma once
// The tenant's catalogue on the device: product and customer rows by id (the source of truth; a product
// row is held once, as the text its typed entry shares), the typed lists built from them, and the business data that comes with the delta sync (categories,
// branches, seller, industry, specialists, e-invoicing state, loyalty threshold). A change touches only
// the rows it changes and their list entries, and writes only those rows (see CatalogDb); reading,
// parsing and writing, and whole rebuilds, run on worker threads.
#include "core/layer_export.h"
#include "core/single_flight.h"
#include "data/branch.h"
#include "data/customer.h"
#include "data/product.h"
#include "data/product_category.h"
#include "data/seller.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMultiHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QCoroTask>
#include <memory>
#include <optional>
#include <utility>

class Api;
class CatalogDb;
class LocalStore;

// The normal form of a Saudi phone number: ASCII digits only, without the country code, a bare
// nine-digit mobile number with its leading 0 ("05...").
QString normPhone(const QString &text);

class TARVO_SERVICES_EXPORT CatalogService : public QObject {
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
    // What the device's sales take from these products that the stored stock does not count yet (their
    // new totals; 0: none). The rows keep the server's stock; the listed products show it less this,
    // through every sync until the ledger says the server's stock counts those sales.
    void setUncountedStock(const QHash<QString, qint64> &totals);

    const std::optional<QString> &tenantId() const { return _tenantId; }
    // Every product row's text by id, inactive products included.
    const QHash<QString, QByteArray> &productRows() const { return _productRows; }
    // One product row as stored; empty when there is none.
    QJsonObject productRow(const QString &id) const;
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
    const QList<Product> &products() const { return _lists.products; }
    // Changes whenever the list of products does, so a follower can tell a notice that left it alone.
    quint64 productsRevision() const { return _productsRevision; }
    const QList<Customer> &customers() const { return _lists.customers; }

    bool zatcaActive() const;
    bool supportsB2B() const;
    Profile profile() const;

signals:
    void changed();
    // The seller's logo address, each time seller data is applied. The receipt logo cache listens (it
    // belongs to printing, which services do not reach) and is handed the store where the services are
    // wired.
    void logoWanted(std::optional<QString> url);
    // A sync's rows were taken in: they hold the server's stock as of the server's time given, before
    // anything is shown of them, so what they count can stop counting in the same step.
    void stockFetched(QDateTime serverTime);

private:
    // The typed lists and their lookups, built together from the rows (on a worker when they are many).
    // The lookups give ids: the first product of a code is the one of them that comes first in the list.
    struct Lists {
        QList<Product> products;
        QList<Customer> customers;
        QMultiHash<QString, QString> byBarcode; // trimmed, upper-case barcode -> product id
        QMultiHash<QString, QString> bySku;     // trimmed, upper-case SKU -> product id
        QMultiHash<QString, QString> byPhone;   // normalised phone -> customer id
    };
    // A sync answer applied to a snapshot of the rows on a worker: the rows and lists that take the place
    // of the held ones, and whether any row differs.
    struct Replacement {
        QHash<QString, QByteArray> products;
        QHash<QString, QJsonObject> customers;
        Lists lists;
        bool any = false;
    };

    // The lists of the active products (in any order) and of the customers.
    static Lists _buildLists(QList<Product> products, const QHash<QString, QJsonObject> &customers);
    static Replacement _replacementOf(const QJsonObject &answer, const QHash<QString, QByteArray> &products,
                                      const QHash<QString, QJsonObject> &customers, const QList<Product> &listed);
    void _replaceAll(Replacement r);

    void _reset();
    void _applyMeta(const QJsonObject &m);
    QCoro::Task<> _loadIndustry(std::optional<QString> branchId);
    // Row changes with their list entries and lookups, without touching any other row.
    void _putProduct(Product p);
    void _dropProduct(const QString &id);
    void _putCustomer(const QJsonObject &row);
    void _listProduct(Product p);
    void _unlistProduct(const Product &p);
    void _listCustomer(Customer c);
    void _unlistCustomer(const Customer &c);
    // The list of products, to be changed.
    QList<Product> &_editProducts()
    {
        ++_productsRevision;
        return _lists.products;
    }
    qsizetype _productAt(const Product &p) const;
    qsizetype _productAt(const QString &id) const;
    qsizetype _customerAt(const Customer &c) const;
    qsizetype _customerAt(const QString &id) const;
    std::optional<Product> _firstOf(const QMultiHash<QString, QString> &index, const QString &code) const;
    // Writes the rows changed since the last write, and the business data, in one transaction.
    QCoro::Task<bool> _persist();
    // The document's business keys (all but the rows and the two times).
    QJsonObject _meta() const;

    Api *_api;
    LocalStore *_store;
    std::optional<QString> _tenantId;
    QHash<QString, QByteArray> _productRows;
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
    Lists _lists;
    quint64 _productsRevision = 0;
    // Counts the loads, so a load or sync that finishes after a newer load drops its result.
    quint64 _generation = 0;
    // Counts the row changes made here, so a replacement built from an older snapshot is built again.
    quint64 _rowEdits = 0;
    std::shared_ptr<CatalogDb> _db;
    // The rows changed since the last write (by id), or all of them.
    QSet<QString> _dirtyProducts;
    QSet<QString> _dirtyCustomers;
    bool _dirtyAll = false;
    // The stock told by setUncountedStock, by product id; not the catalogue's own, so a load keeps it.
    QHash<QString, qint64> _uncounted;
    // A product as listed: its stock less what is not counted in it yet.
    Product _lessUncounted(Product p) const;
    // The same for every listed product, after the list was built anew.
    void _listLessUncounted();
};
