#pragma once
// The tenant's products on the device: each product row's typed entry by id (the rows' texts are on disk,
// and only those not written yet are held), the sorted list of active products with its barcode and SKU
// lookups, the categories, and the local stock a sale lowers. A change touches only the rows it changes
// and their list entries, and writes only those rows (see CatalogDb); whole rebuilds run on a worker.
// CatalogSync fills it at load and at each sync.
#include "core/catalog_db.h"
#include "core/layer_export.h"
#include "data/code_index.h"
#include "data/product_list.h"
#include "data/product_category.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QCoroTask>
#include <memory>
#include <optional>
#include <utility>

class TARVO_SERVICES_EXPORT ProductCatalog : public QObject {
    Q_OBJECT
public:
    // The rows and lists as a load builds them on a worker.
    struct Held {
        // Every row's product as stored (its own stock), inactive ones included; the list shares them.
        QHash<QString, ProductRef> rows;
        ProductList products;
        CodeIndex byBarcode; // trimmed, upper-case barcode -> product id
        CodeIndex bySku;     // trimmed, upper-case SKU -> product id
    };

    explicit ProductCatalog(QObject *parent = nullptr);

    std::optional<Product> byBarcode(const QString &code) const;

    // Merge a row the server returned after a write (missing keys keep their values).
    QCoro::Task<> upsertProduct(QJsonObject row);
    // What the device's sales take from these products that the stored stock does not count yet (their
    // new totals; 0: none). The rows keep the server's stock; the listed products show it less this,
    // through every sync until the ledger says the server's stock counts those sales.
    void setUncountedStock(const QHash<QString, qint64> &totals);

    // Every product row's product by id, as its row stores it, inactive products included.
    const QHash<QString, ProductRef> &productRows() const { return _held.rows; }
    // One product row as it is stored, or as it will be once written; none when there is none (or it can't
    // be read).
    QCoro::Task<std::optional<QJsonObject>> productRow(QString id);
    const QList<ProductCategory> &categories() const { return _categories; }
    const ProductList &products() const { return _held.products; }
    // Changes whenever the list of products does, so a follower can tell a notice that left it alone; a
    // change of the shown stock alone leaves it (see stockChanged).
    quint64 productsRevision() const { return _productsRevision; }
    // Where a product stands in products(); -1 when it is not listed.
    qsizetype listedAt(const QString &id) const { return _at(id); }

    // For CatalogSync. Every row and list let go, and nothing written until the next adopt().
    void reset();
    // The rows and lists of the stored rows (with the typed products when the rows come with them); on a worker.
    static Held heldOf(QList<CatalogDb::Row> rows, std::optional<QList<Product>> typed);
    void adopt(std::shared_ptr<CatalogDb> db, Held held, const std::optional<QJsonObject> &data);
    // Adds more of the stored products, read after the ones adopted; a product held already (changed
    // here meanwhile) keeps the row it has. Done once the chunk is in; nothing when a reset came meanwhile.
    QCoro::Task<> append(Held more);
    // Applies the products and categories of a sync answer; none when a reset came meanwhile, else
    // whether anything changed.
    QCoro::Task<std::optional<bool>> take(QJsonObject answer);
    // The rows changed since the last write, for the write that stores them. Their texts are held until its
    // outcome is told by its ticket: written() lets them go, unwritten() keeps them for the next write.
    struct Pending {
        CatalogDb::Part part;
        quint64 ticket = 0;
    };
    Pending pending();
    void written(quint64 ticket);
    void unwritten(quint64 ticket);

signals:
    // The list, its rows or the categories changed.
    void changed();
    // Only the stock shown for these listed products changed (a sale took from it): their place in the
    // list, the lookups and the categories stay, so only what shows stock follows.
    void stockChanged(const QStringList &productIds);
    // A sync's rows were taken in: they hold the server's stock as of the server's time given, before
    // anything is shown of them, so what they count can stop counting in the same step.
    void stockFetched(QDateTime serverTime);

private:
    // Row texts to be written by product id; an empty text is a row that went.
    using Texts = QHash<QString, QByteArray>;
    struct Replacement {
        Held held;
        bool any = false;
        // The rows that changed or went, to be written; a full answer writes every row.
        Texts changed;
    };
    // A write told by pending() whose outcome is not known yet.
    struct Writing {
        quint64 ticket = 0;
        Texts texts;
        bool whole = false;
        bool categories = false;
    };
    // The replacement for the rows and lists held of a sync answer, with the texts of its rows (in order).
    static Replacement _replacementOf(const QJsonObject &answer, const QList<QByteArray> &texts,
                                      const QHash<QString, ProductRef> &rows,
                                      const ProductList &listed);
    static void _index(Held &h);
    // The held rows and lists with a chunk of stored products joined to them.
    static Held _joined(Held held, Held more);
    // Takes the answer's categories; true when they differ from the ones held.
    bool _applyCategories(const QJsonObject &m);
    QJsonValue _categoriesJson() const;
    QCoro::Task<> _persist();
    // Where the write of this ticket stands in _writing; -1 when its outcome was told.
    qsizetype _writingOf(quint64 ticket) const;
    // Whether a follower holds a share of the rows, the list or the lookups (a snapshot being worked on, a
    // copy kept): the first edit made here would then copy the whole of it on this thread.
    bool _shared() const;
    void _put(Product p, QByteArray text);
    void _list(const ProductRef &p);
    void _unlist(const Product &p);
    QList<ProductRef> &_editProducts()
    {
        ++_productsRevision;
        return _held.products.records();
    }
    qsizetype _at(const Product &p) const;
    qsizetype _at(const QString &id) const;
    std::optional<Product> _firstOf(const CodeIndex &index, const QString &code) const;

    Held _held;
    QList<ProductCategory> _categories;
    quint64 _productsRevision = 0;
    // Counts the resets, so a rebuild that finishes after one drops its result.
    quint64 _generation = 0;
    // Counts the row changes made here, so a replacement built from an older snapshot is built again.
    quint64 _rowEdits = 0;
    std::shared_ptr<CatalogDb> _db;
    // The rows changed here or taken from the server and not written yet.
    Texts _unwritten;
    // The unwritten rows are every row, to take the place of the whole table.
    bool _dirtyAll = false;
    // The writes started by pending(), oldest first.
    QList<Writing> _writing;
    quint64 _tickets = 0;
    bool _categoriesDirty = false;
    // The stock told by setUncountedStock, by product id; not the catalogue's own, so a load keeps it.
    QHash<QString, qint64> _uncounted;
    // A product as listed: its stock less what is not counted in it yet (the stored record when nothing is).
    ProductRef _shown(const ProductRef &stored) const;
    // The same for every listed product, after the list was built anew.
    void _listLessUncounted();
};
