#pragma once
// Rows of the registered tables, always inside one tenant: the REST interface and the server procedures
// both read and write through here. Values are converted by column type; every value is a bound parameter.
#include "schema.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

class Db;

// One filter: column, operator and its operand(s) as text, as in the query dialect ("eq.5" is Eq with "5").
struct Condition {
    enum class Op { eq, neq, gt, gte, lt, lte, like, ilike, in, is };
    QString column;
    Op op = Op::eq;
    QStringList values; // one value, or the members of In; Is takes "null", "true" or "false"
    bool negate = false;
    QList<Condition> anyOf; // when not empty the condition is the OR of these and the fields above are unused

    static Condition eq(const QString &column, const QString &value) { return {column, Op::eq, {value}, false, {}}; }
    static Condition cmp(const QString &column, Op op, const QString &value) { return {column, op, {value}, false, {}}; }
};

struct OrderTerm {
    QString column;
    bool desc = false;
    std::optional<bool> nullsLast; // unset: nulls last when ascending and first when descending
};

struct Selection {
    QStringList columns; // empty: all columns
    QList<Condition> where;
    QList<OrderTerm> order;
    std::optional<qint64> limit;
    qint64 offset = 0;
};

namespace tables {

using Params = QList<std::pair<QString, QString>>;

// Parses select, filters, or, order, limit and offset of a request. Throws HttpError (400) on an unknown
// column or operator or a malformed value.
Selection parseQuery(const TableDef &table, const Params &params);
// Only the select list (for writes that return rows).
QStringList parseColumns(const TableDef &table, const QString &select);

QList<QJsonObject> select(Db &db, const TableDef &table, const QString &tenant, const Selection &sel);
// Inserts the rows (ids and time stamps filled in); returns them with the given columns, or nothing when
// returnColumns is empty and want is false.
QList<QJsonObject> insert(Db &db, const TableDef &table, const QString &tenant, const QList<QJsonObject> &rows,
                          const QStringList &returnColumns = {}, bool want = true);
QList<QJsonObject> update(Db &db, const TableDef &table, const QString &tenant, const QJsonObject &values,
                          const QList<Condition> &where, const QStringList &returnColumns = {});
QList<QJsonObject> remove(Db &db, const TableDef &table, const QString &tenant, const QList<Condition> &where,
                          const QStringList &returnColumns = {});

// The server clock as stored in timestamp columns ("2024-05-01T10:00:00.123456Z"); strictly increasing, so
// "updated_at greater than the last time seen" never misses a row written in the same microsecond.
QString now();
// A timestamp text in the stored form, or none when it does not parse.
std::optional<QString> normalizeTimestamp(const QString &text);

} // namespace tables
