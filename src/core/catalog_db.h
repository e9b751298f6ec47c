#pragma once
// A tenant's catalogue on the device as rows of their own database file ("catalog_<tenant>.db" in the
// data folder): one row per product and per customer holding its JSON text, and the business data that
// comes with them (categories, branches, seller, industry, specialists, e-invoicing state, loyalty and
// the sync's two times) as one small row. A change is one transaction of the rows it changes.
//
// At the first open the catalogue a former version kept as one document ("catalog_<tenant>.json") is
// moved in whole, in one transaction, and the document is then set aside. A database
// that does not read as sound is set aside beside it (".damaged-<UTC stamp>"); the catalogue comes from
// the server again at the next sync.
#include "core/record_db.h"

#include <QByteArray>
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
    using Row = std::pair<QString, QByteArray>; // id, JSON text; an empty text: the row is gone

    struct Change {
        bool whole = false; // the rows given take the place of every row held
        QList<Row> products;
        QList<Row> customers;
        std::optional<QJsonObject> meta;
    };
    struct Loaded {
        QList<Row> products;
        QList<Row> customers;
        std::optional<QJsonObject> meta; // none: nothing stored yet
        // Set aside because it did not read: the database, or the former document.
        bool damaged = false;
    };
    // Reads a former document into the change that moves it in; none when it does not read whole (it is
    // then set aside and nothing is moved in). Runs on the worker.
    using FormerReader = std::function<std::optional<Change>(const QByteArray &text)>;

    // The tenant's catalogue in the store's folder. The tenant id must be a valid store key.
    CatalogDb(LocalStore &docs, const QString &tenantId);

    static QString fileOf(const QString &dir, const QString &tenantId);

    // Opens the file (checking it, moving a former document in) and reads every row; on a worker.
    QCoro::Task<Loaded> load(FormerReader former);
    // One transaction; true once it has committed.
    QCoro::Task<bool> write(Change change);

private:
    LocalStore &_docs;
    QString _key;
    std::shared_ptr<RecordDb> _db;
};
