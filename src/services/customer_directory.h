#pragma once
// The tenant's customers on the device: the customer rows by id, the list sorted by name with its phone
// lookup, and the loyalty threshold. A change touches only the rows it changes and writes only those
// (see CatalogDb); whole rebuilds and the encoding of every row run on workers. CatalogSync fills it at
// load and at each sync.
#include "core/catalog_db.h"
#include "core/layer_export.h"
#include "data/customer.h"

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

// The normal form of a Saudi phone number: ASCII digits only, without the country code, a bare
// nine-digit mobile number with its leading 0 ("05...").
QString normPhone(const QString &text);

class TARVO_SERVICES_EXPORT CustomerDirectory : public QObject {
    Q_OBJECT
public:
    // The rows and list as a load or a rebuild makes them on a worker.
    struct Held {
        QHash<QString, QJsonObject> rows;
        QList<Customer> customers;
        QMultiHash<QString, QString> byPhone; // normalised phone -> customer id
    };

    explicit CustomerDirectory(QObject *parent = nullptr);

    std::optional<Customer> byPhone(const QString &phone) const;
    // Merge a row the server returned after a write (missing keys keep their values).
    QCoro::Task<> upsertCustomer(QJsonObject row);

    const QHash<QString, QJsonObject> &customerRows() const { return _held.rows; }
    const QList<Customer> &customers() const { return _held.customers; }
    int loyaltyRequired() const { return _loyaltyRequired; }

    // For CatalogSync. Every row let go, and nothing written until the next adopt().
    void reset();
    // The rows and list of the stored rows; on a worker.
    static Held heldOf(const QList<CatalogDb::Row> &rows);
    void adopt(std::shared_ptr<CatalogDb> db, Held held, const std::optional<QJsonObject> &data);
    // Applies the customers and the loyalty threshold of a sync answer; none when a reset came meanwhile,
    // else whether anything changed.
    QCoro::Task<std::optional<bool>> take(QJsonObject answer);
    // The rows changed since the last write, for the write that stores them; unwritten() when it failed.
    CatalogDb::Part pending();
    void unwritten() { _dirtyAll = true; _loyaltyDirty = true; }

signals:
    void changed();

private:
    static Held _built(QHash<QString, QJsonObject> rows);
    // Takes the answer's threshold; true when it differs from the one held.
    bool _applyLoyalty(const QJsonObject &m);
    QCoro::Task<> _persist();
    void _put(const QJsonObject &row);
    void _list(Customer c);
    void _unlist(const Customer &c);
    qsizetype _at(const Customer &c) const;
    qsizetype _at(const QString &id) const;

    Held _held;
    int _loyaltyRequired = 10;
    quint64 _generation = 0;
    quint64 _rowEdits = 0;
    std::shared_ptr<CatalogDb> _db;
    QSet<QString> _dirty;
    bool _dirtyAll = false;
    bool _loyaltyDirty = false;
};
