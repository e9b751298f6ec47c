#pragma once
// A tenant's catalogue on the device as rows of their own database file ("catalog_<tenant>.db" in the
// data folder). Each part of the catalogue has its own tables: the products (one row per product holding
// its JSON text) and the categories; the customers and the loyalty threshold; the business profile
// (seller, branches, industry, specialists, e-invoicing state); and the sync's two times. The small
// data is held as one row per key, so a change writes only the keys it changes. A change is one
// transaction of the rows it changes.
//
// At the first open the catalogue a former version kept as one document ("catalog_<tenant>.json") is
// moved in whole, in one transaction, and the document is then set aside. A database
// that does not read as sound is set aside beside it (".damaged-<UTC stamp>"); the catalogue comes from
// the server again at the next sync.
#include "core/record_db.h"

#include <QByteArray>
#include <QFuture>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QCoroTask>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class LocalStore;

class CatalogDb {
public:
    using Row = std::pair<QString, QByteArray>; // id or key, JSON text; an empty text: the row is gone

    enum class Table {
        products,  // id -> product row
        customers, // id -> customer row
        productData,  // key -> value: the categories
        customerData, // key -> value: the loyalty threshold
        business,     // key -> value: seller, branches, industry, specialists, e-invoicing state
        syncTimes,    // key -> value: "server_time", "last_sync"
    };
    struct Rows {
        Table table = Table::products;
        bool whole = false; // the rows given take the place of every row of the table
        QList<Row> rows;
    };
    // The rows of one part of a change, built on the database's worker when the change is written:
    // encoding a whole catalogue there keeps it off the screens' thread.
    using Part = std::function<QList<Rows>()>;

    struct Former {
        QList<Row> products;
        QList<Row> customers;
        QJsonObject data; // every other member of the document, by its name
    };
    struct Loaded {
        // The products only when they were moved in at this load; else they are read with readProducts().
        QList<Row> products;
        QList<Row> customers;
        // The small data of each part by key; none when nothing of that part is stored yet.
        std::optional<QJsonObject> productData;
        std::optional<QJsonObject> customerData;
        std::optional<QJsonObject> business;
        std::optional<QJsonObject> syncTimes;
        // Set aside because it did not read: the database, or the former document.
        bool damaged = false;
        // The rows were moved in from a former document at this load (and are the reader's own).
        bool moved = false;
    };
    struct Chunk {
        QList<Row> rows;
        qint64 last = 0;  // where the next chunk starts
        bool end = true;  // no stored product is left after these
        // The reading stopped at a fault (a damaged page, a failing disk): the products after these were
        // not read.
        bool failed = false;
    };
    // Reads a former document into the rows that move it in; none when it does not read whole (it is
    // then set aside and nothing is moved in). Runs on the worker.
    using FormerReader = std::function<std::optional<Former>(const QByteArray &text)>;

    // The tenant's catalogue in the store's folder. The tenant id must be a valid store key.
    CatalogDb(LocalStore &docs, const QString &tenantId);

    static QString fileOf(const QString &dir, const QString &tenantId);
    // The table a document member's key is kept in (all but the product and customer rows).
    static Table tableOfKey(const QString &key);
    // The small data as rows of the tables its keys belong to.
    static QList<Rows> dataRows(const QJsonObject &data);

    // Opens the file (checking it, moving a former document in) and reads every row but the products';
    // on a worker.
    QCoro::Task<Loaded> load(FormerReader former);
    // Up to `limit` stored products after the position `after` (0: from the first), in the order they
    // were stored. A product written meanwhile comes again in a later chunk.
    QCoro::Task<Chunk> readProducts(qint64 after, int limit);
    // One stored product's row; none when it is not stored (or can't be read).
    QCoro::Task<std::optional<QByteArray>> readProduct(QString id);
    // The parts in one transaction; true once it has committed.
    QCoro::Task<bool> write(QList<Part> parts);
    // Closes the file for good once the work asked for so far has run (see RecordDb::close); done once it
    // has closed, on the database's worker (a close may checkpoint the log, which is disk work).
    QFuture<void> close();

private:
    LocalStore &_docs;
    QString _key;
    std::shared_ptr<RecordDb> _db;
};
