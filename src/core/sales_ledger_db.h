#pragma once
// The device's sales of one tenant as rows of their own database file ("sales_<tenant>.db" in the data
// folder): one row per sale holding its record's JSON text, in the order the sales were made, and the
// stock each sale takes from tracked products, written in the sale's own transaction. A write of some
// sales is one transaction that has committed with full sync when it reports true.
//
// At the first open the ledger a former version kept as one document ("sales_<tenant>.json") is moved
// in, in one transaction, and the document is then set aside: a till killed at any step of it finds each
// sale exactly once. A database that does not read as sound is set aside
// beside it (".damaged-<UTC stamp>") and what can be read of it is carried into a new one.
#include "core/record_db.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QCoroTask>
#include <memory>
#include <optional>

class LocalStore;

class SalesLedgerDb {
public:
    // What one sale takes from the stock of one tracked product. It is kept until the stored catalogue
    // holds the server's stock counted with the sale.
    struct StockLine {
        QString saleId;
        QString productId;
        qint64 qty = 0;
        // Set once the sale was on the server when a catalogue fetch was about to start: the catalogue's
        // cursor then (empty when it had none). A catalogue stored with a later cursor counts the sale.
        std::optional<QString> after;
    };

    // What a load found.
    struct Loaded {
        // Each sale's stored JSON text, newest first, unparsed: the caller parses them one at a time, so a
        // long queue's parsed maps are never held all at once.
        QList<QByteArray> records;
        QList<StockLine> stock;
        // Set aside because they did not read whole (the database, the former document, or both); what
        // still read of them is in records.
        bool damaged = false;
    };

    // The tenant's ledger in the store's folder. The tenant id must be a valid store key.
    SalesLedgerDb(LocalStore &docs, const QString &tenantId);

    // Opens the file (checking it, moving a former document in) and reads every sale; on a worker.
    QCoro::Task<Loaded> load();
    // Writes these sales (new ones after every other, known ones in their place) with the stock lines
    // of new ones, and deletes the sales of `dropped` (ids), in one transaction. True once it has
    // committed. A dropped sale's stock lines stay: they go with dropStock.
    QCoro::Task<bool> put(QList<QJsonObject> records, QStringList dropped = {}, QList<StockLine> stock = {});
    // Sets the mark of these sales' stock lines (see StockLine::after); true once it has committed.
    QCoro::Task<bool> markStock(QStringList saleIds, QString after);
    // Deletes these sales' stock lines; true once it has committed.
    QCoro::Task<bool> dropStock(QStringList saleIds);
    // Completes once every write asked for so far has ended.
    QCoro::Task<> settled();
    // Closes the file for good once every write asked for so far has ended (see RecordDb::close).
    QCoro::Task<> close();

    // The database file of a tenant's sales.
    static QString fileOf(const QString &dir, const QString &tenantId);
    // Whether a tenant's database holds a sale that is not synced; true also when it can't be read (it
    // may), none when there is no such file.
    static std::optional<bool> holdsUnsent(const QString &dir, const QString &tenantId);
    // The complete element texts at the start of a JSON array text, as far as they read: what can be
    // taken from a document cut short or damaged past some element. Each is the caller's to parse.
    static QList<QByteArray> readableElements(const QByteArray &text);

private:
    LocalStore &_docs;
    QString _tenant;
    QString _key;
    std::shared_ptr<RecordDb> _db;
};
