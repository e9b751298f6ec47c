#pragma once
// Product ids by a code (a barcode or a SKU) that more than one product may carry. The first product given
// a code is held in a plain hash and any others beside it, so the usual code of one product costs a single
// entry instead of a key with a chain of values.
#include <QHash>
#include <QMultiHash>
#include <QString>
#include <QStringList>

class CodeIndex {
public:
    void reserve(qsizetype size) { _first.reserve(size); }
    void insert(const QString &code, const QString &id);
    // Every entry of this code and id.
    void remove(const QString &code, const QString &id);
    // The ids given this code, in no particular order.
    QStringList idsOf(const QString &code) const;
    // Whether a copy still shares the entries, so that the next change would copy them all first.
    bool shared() const;

private:
    QHash<QString, QString> _first;
    QMultiHash<QString, QString> _more;
};
