/*
 * Turns REST-style query parameters and JSON bodies into SQLite statements on tenant-scoped
 * tables, and the resulting rows back into JSON. parseQuery builds a Selection from the
 * parameters, whereSql renders its conditions, and select, update and remove run them. Names
 * parsed from a query are looked up in the TableDef, while values travel as binds that must be
 * appended in the order of their question marks. Body values pass through stored on the way in,
 * and cells through output on the way back. Errors carry PostgreSQL or PostgREST codes, but
 * database errors other than key conflicts are rethrown as they are.
 */
#include "table_store.h"

#include "crypto.h"
#include "db.h"
#include "errors.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>
#include <chrono>
#include <cmath>
#include <mutex>
#include <sqlite3.h>

namespace tables {

namespace {

// Uses PostgreSQL's type names, since badValue puts them into its error text.
const char *typeName(ColType t)
{
    switch (t) {
    case ColType::integer: return "integer";
    case ColType::number: return "numeric";
    case ColType::boolean: return "boolean";
    case ColType::json: return "jsonb";
    case ColType::timestamp: return "timestamp with time zone";
    default: return "text";
    }
}

// Returns the error instead of throwing it, so that the throw stands in the caller and the
// compiler sees that the path ends there. Timestamps have a code of their own, as in PostgreSQL.
HttpError badValue(ColType t, const QString &text)
{
    return pgError(400, t == ColType::timestamp ? "22007" : "22P02",
                   QStringLiteral("invalid input syntax for type %1: \"%2\"").arg(QLatin1String(typeName(t)), text));
}

HttpError parseError(const QString &what)
{
    return pgError(400, "PGRST100", QStringLiteral("failed to parse %1").arg(what));
}

// For names in select, order and filters. The reference points into the table definition, so it
// must not outlive it.
const Column &readColumn(const TableDef &t, const QString &name)
{
    const Column *c = t.column(name);
    if (!c)
        throw pgError(400, "42703", QStringLiteral("column %1.%2 does not exist").arg(t.name, name));
    return *c;
}

// For keys of a request body. It differs from readColumn in the code and text of the error, which
// is the PostgREST one for writes.
const Column &writeColumn(const TableDef &t, const QString &name)
{
    const Column *c = t.column(name);
    if (!c)
        throw pgError(400, "PGRST204", QStringLiteral("Could not find the '%1' column of '%2' in the schema cache").arg(name, t.name));
    return *c;
}

// A filter operand, converted by the column's type.
SqlValue operand(const Column &c, const QString &text)
{
    switch (c.type) {
    case ColType::integer: {
        bool ok = false;
        // The whole text has to be a number: "12" passes, while "12abc", "1.5" and an empty text
        // set ok to false.
        const qint64 v = text.trimmed().toLongLong(&ok);
        if (!ok)
            throw badValue(c.type, text);
        return v;
    }
    case ColType::number: {
        bool ok = false;
        const double v = text.trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(v))
            throw badValue(c.type, text);
        return v;
    }
    case ColType::boolean: {
        // Booleans are kept as the integers 1 and 0, so the accepted spellings must end up as
        // those for a comparison to match.
        const QString t = text.trimmed().toLower();
        if (t == "true" || t == "t" || t == "1")
            return qint64(1);
        if (t == "false" || t == "f" || t == "0")
            return qint64(0);
        throw badValue(c.type, text);
    }
    case ColType::timestamp: {
        // The operand gets the same fixed-width UTC form as the stored stamps, so SQLite's plain
        // text comparison also orders by time.
        auto v = normalizeTimestamp(text);
        if (!v)
            throw badValue(c.type, text);
        return *v;
    }
    case ColType::json:
        // JSON columns can't be compared by value. The like, ilike and is filters still work on
        // them, because those don't convert their operand here.
        throw pgError(400, "42883", QStringLiteral("operator does not exist: jsonb = text (column %1)").arg(c.name));
    default: return text;
    }
}

// A value of a request body, converted for storage.
SqlValue stored(const TableDef &t, const Column &c, const QJsonValue &v)
{
    // A null is stored as SQL NULL whatever the column's type; no check for required columns
    // happens at this point.
    if (v.isNull() || v.isUndefined())
        return std::monostate{};
    // Wraps the value in an array because a QJsonDocument holds only an array or an object, then
    // cuts off the brackets: [5] becomes 5, and a string keeps its quotes.
    const auto compact = [](const QJsonValue &x) {
        return QString::fromUtf8(QJsonDocument(QJsonArray{x}).toJson(QJsonDocument::Compact).mid(1).chopped(1));
    };
    // Whole numbers are written without a fraction or exponent, so 5.0 gives "5". The 9e15 bound
    // stays below 2^53, up to which a double holds whole numbers exactly; other values get 17
    // digits, enough to read back the same double.
    const auto numberText = [](double d) {
        return d == std::floor(d) && std::fabs(d) < 9e15 ? QString::number(qint64(d)) : QString::number(d, 'g', 17);
    };
    // Like a column of a bounded type: an oversized value is refused, never stored.
    const auto bounded = [&c](QString text) -> SqlValue {
        // size() counts UTF-16 units, so a character outside the basic plane, such as an emoji,
        // uses up two of the limit.
        if (text.size() > c.limit())
            throw pgError(400, "22001", QStringLiteral("value too long for type character varying(%1)").arg(c.limit()),
                          QStringLiteral("column %1").arg(c.name));
        return text;
    };
    switch (c.type) {
    // A text column takes any JSON kind: numbers and booleans become their text, and objects and
    // arrays their compact JSON.
    case ColType::text:
        if (v.isString())
            return bounded(v.toString());
        if (v.isDouble())
            return numberText(v.toDouble());
        if (v.isBool())
            return QString::fromLatin1(v.toBool() ? "true" : "false");
        return bounded(compact(v));
    case ColType::integer:
        if (v.isDouble()) {
            const double d = v.toDouble();
            // The bound lies just under 2^63 (about 9.22e18), beyond which the cast to qint64
            // would be undefined. 2.5 is refused, not rounded.
            if (d != std::floor(d) || std::fabs(d) > 9.2e18)
                throw badValue(c.type, numberText(d));
            return qint64(d);
        }
        if (v.isString())
            return operand(c, v.toString());
        break;
    case ColType::number:
        if (v.isDouble())
            return v.toDouble();
        if (v.isString())
            return operand(c, v.toString());
        break;
    case ColType::boolean:
        if (v.isBool())
            return qint64(v.toBool() ? 1 : 0);
        if (v.isString())
            return operand(c, v.toString());
        break;
    case ColType::timestamp:
        if (v.isString())
            return operand(c, v.toString());
        break;
    // A string is stored with its quotes, which output needs to parse it back.
    case ColType::json: return bounded(compact(v));
    }
    Q_UNUSED(t);
    // Reached when the JSON kind doesn't fit the column, for example true for an integer column or
    // a number for a timestamp.
    throw badValue(c.type, compact(v));
}

// The reverse of stored: turns a database cell into the JSON kind of its column.
QJsonValue output(const Column &c, const SqlValue &v)
{
    if (isNull(v))
        return QJsonValue::Null;
    switch (c.type) {
    case ColType::integer: return QJsonValue(sqlInt(v));
    case ColType::number:
        // SQLite can hand back a whole number as an integer even in a numeric column, so both
        // forms are handled.
        if (auto d = std::get_if<double>(&v))
            return *d;
        return double(sqlInt(v));
    case ColType::boolean: return sqlInt(v) != 0;
    case ColType::json: {
        // The added brackets let fromJson read a bare scalar such as 5 or "a". Text that isn't
        // valid JSON comes out as null.
        const QJsonDocument d = QJsonDocument::fromJson("[" + sqlText(v).toUtf8() + "]");
        return d.isArray() ? d.array().at(0) : QJsonValue(QJsonValue::Null);
    }
    default: return sqlText(v);
    }
}

// Splits at commas that are outside double quotes and parentheses.
QStringList splitTopLevel(const QString &s)
{
    // For example, 'a.eq.1,b.in.(2,3)' gives two parts, because the second comma is at depth 1.
    // Quotes and backslashes stay in the parts, for unquote to remove later.
    QStringList parts;
    QString cur;
    int depth = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar ch = s[i];
        if (quoted) {
            cur += ch;
            // An escaped character is copied along with its backslash, so that \" doesn't end the
            // quoted stretch.
            if (ch == QLatin1Char('\\') && i + 1 < s.size())
                cur += s[++i];
            else if (ch == QLatin1Char('"'))
                quoted = false;
            continue;
        }
        if (ch == QLatin1Char('"'))
            quoted = true;
        else if (ch == QLatin1Char('('))
            ++depth;
        else if (ch == QLatin1Char(')'))
            --depth;
        else if (ch == QLatin1Char(',') && depth == 0) {
            parts << cur;
            cur.clear();
            continue;
        }
        cur += ch;
    }
    // The last part is added even when it is empty: "a," gives two parts and an empty text gives
    // one.
    parts << cur;
    return parts;
}

// Removes the outer quotes and resolves backslash escapes, so "a\"b" becomes a"b. Text that lacks
// either outer quote is returned unchanged, backslashes included.
QString unquote(const QString &s)
{
    if (s.size() < 2 || !s.startsWith(QLatin1Char('"')) || !s.endsWith(QLatin1Char('"')))
        return s;
    QString out;
    for (qsizetype i = 1; i + 1 < s.size(); ++i) {
        // The bound keeps the closing quote from being taken as an escaped character; a backslash
        // right before it is kept as a plain one.
        if (s[i] == QLatin1Char('\\') && i + 2 < s.size())
            ++i;
        out += s[i];
    }
    return out;
}

// "[not.]op.value" of the column.
Condition parseFilter(const TableDef &t, const QString &column, const QString &spec)
{
    // Called only for its check, so an unknown column is reported before any fault in the filter
    // text.
    readColumn(t, column);
    Condition c;
    c.column = column;
    QString rest = spec;
    if (rest.startsWith(QLatin1String("not."))) {
        c.negate = true;
        rest = rest.mid(4);
    }
    // Only the first dot separates the operator, so the value may contain dots: "gte.1.5" gives
    // gte and "1.5".
    const qsizetype dot = rest.indexOf(QLatin1Char('.'));
    if (dot < 0)
        throw parseError(QStringLiteral("filter (%1=%2)").arg(column, spec));
    const QString op = rest.left(dot);
    const QString value = rest.mid(dot + 1);
    static const QList<std::pair<QString, Condition::Op>> ops{
        {"eq", Condition::Op::eq},   {"neq", Condition::Op::neq},    {"gt", Condition::Op::gt},
        {"gte", Condition::Op::gte}, {"lt", Condition::Op::lt},      {"lte", Condition::Op::lte},
        {"like", Condition::Op::like}, {"ilike", Condition::Op::ilike}, {"in", Condition::Op::in},
        {"is", Condition::Op::is}};
    bool known = false;
    for (const auto &[name, o] : ops)
        if (name == op) {
            c.op = o;
            known = true;
        }
    if (!known)
        throw pgError(400, "PGRST100", QStringLiteral("unknown filter operator \"%1\" on column %2").arg(op, column));
    // (1,"a,b") gives the two values 1 and a,b. An empty list () leaves the values empty, which
    // conditionSql turns into a condition that is false for each row.
    if (c.op == Condition::Op::in) {
        if (!value.startsWith(QLatin1Char('(')) || !value.endsWith(QLatin1Char(')')))
            throw parseError(QStringLiteral("in list (%1)").arg(value));
        const QString inner = value.mid(1, value.size() - 2);
        if (!inner.isEmpty())
            for (const QString &v : splitTopLevel(inner))
                c.values << unquote(v);
    } else {
        // There is exactly one value here, even if it is empty: "eq." compares with the empty
        // text.
        c.values << unquote(value);
    }
    return c;
}

// Reads a group such as (a.eq.1,b.is.null) into one condition with two alternatives. Negation
// follows the column name, as in a.not.eq.1, because the text before the first dot is taken as the
// column.
Condition parseOr(const TableDef &t, const QString &value)
{
    if (!value.startsWith(QLatin1Char('(')) || !value.endsWith(QLatin1Char(')')))
        throw parseError(QStringLiteral("logic tree (%1)").arg(value));
    Condition any;
    for (const QString &term : splitTopLevel(value.mid(1, value.size() - 2))) {
        const qsizetype dot = term.indexOf(QLatin1Char('.'));
        // Refuses a term with no dot or no column name. This also catches the empty group (),
        // which splits into one empty term; a condition with no alternatives would be read as a
        // plain filter.
        if (dot <= 0)
            throw parseError(QStringLiteral("logic tree (%1)").arg(value));
        any.anyOf << parseFilter(t, term.left(dot), term.mid(dot + 1));
    }
    return any;
}

// Renders one condition and appends its values to binds in the order of the question marks it
// writes. Values for earlier marks in the statement must therefore already be in binds.
QString conditionSql(const TableDef &t, const Condition &c, QList<SqlValue> &binds)
{
    if (!c.anyOf.isEmpty()) {
        QStringList parts;
        for (const Condition &sub : c.anyOf)
            parts << conditionSql(t, sub, binds);
        return QLatin1Char('(') + parts.join(QLatin1String(" OR ")) + QLatin1Char(')');
    }
    const Column &col = readColumn(t, c.column);
    const QString name = ident(col.name);
    // Conditions may also be built in code, so the count is checked here and not only while
    // parsing.
    const auto one = [&]() -> QString {
        if (c.values.size() != 1)
            throw parseError(QStringLiteral("filter on %1").arg(c.column));
        return c.values.first();
    };
    QString sql;
    switch (c.op) {
    case Condition::Op::eq:
    case Condition::Op::neq:
    case Condition::Op::gt:
    case Condition::Op::gte:
    case Condition::Op::lt:
    case Condition::Op::lte: {
        // Indexed by the enum's number, so this order must stay that of the first six
        // Condition::Op members.
        static const char *sym[] = {"=", "<>", ">", ">=", "<", "<="};
        binds << operand(col, one());
        sql = name + QLatin1Char(' ') + QLatin1String(sym[int(c.op)]) + QStringLiteral(" ?");
        break;
    }
    case Condition::Op::like:
    case Condition::Op::ilike:
        // The pattern is bound as plain text and not converted by the column's type; the cast
        // gives other columns a text form to match. tarvo_match isn't built into SQLite, so the
        // connection must have it registered.
        binds << one();
        sql = QStringLiteral("tarvo_match(CAST(%1 AS TEXT), ?, %2)").arg(name).arg(c.op == Condition::Op::ilike ? 1 : 0);
        break;
    case Condition::Op::in: {
        // 0 is false, so an empty list matches no row, and negated it becomes NOT (0), which is
        // true for each row.
        if (c.values.isEmpty()) {
            sql = QStringLiteral("0");
            break;
        }
        QStringList marks;
        for (const QString &v : c.values) {
            binds << operand(col, v);
            marks << QStringLiteral("?");
        }
        sql = name + QStringLiteral(" IN (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
        break;
    }
    case Condition::Op::is: {
        // IS gives true or false even for a null cell. So not.is.true also returns rows where the
        // column is null, while not.eq.true leaves them out.
        const QString v = one().toLower();
        if (v == QLatin1String("null"))
            sql = name + QStringLiteral(" IS NULL");
        else if ((v == QLatin1String("true") || v == QLatin1String("false")) && col.type == ColType::boolean)
            sql = name + (v == QLatin1String("true") ? QStringLiteral(" IS 1") : QStringLiteral(" IS 0"));
        else
            throw parseError(QStringLiteral("filter (%1=is.%2)").arg(c.column, one()));
        break;
    }
    }
    // NOT of a comparison with null stays unknown, as in SQL: such rows never match either way.
    return c.negate ? QStringLiteral("NOT (") + sql + QLatin1Char(')') : sql;
}

// Each statement's filter starts with the tenant, and the conditions are added with AND. The
// parentheses conditionSql puts round an OR group matter here: AND binds tighter, so without them
// the later alternatives would match rows of other tenants.
QString whereSql(const TableDef &t, const QString &tenant, const QList<Condition> &where, QList<SqlValue> &binds)
{
    QString sql = QStringLiteral(" WHERE tenant_id = ?");
    binds << tenant;
    for (const Condition &c : where)
        sql += QStringLiteral(" AND ") + conditionSql(t, c, binds);
    return sql;
}

// Whether one of the table's list-order indexes holds the rows in this order: the same columns, all in one
// direction, nulls after the values when ascending and before them when descending.
bool isListOrder(const TableDef &t, const QList<OrderTerm> &order)
{
    if (order.isEmpty())
        return false;
    QStringList columns;
    for (const OrderTerm &o : order) {
        // An unset nullsLast counts as !desc. Plain ascending gives true against false and passes;
        // ascending with nullsfirst gives false against false and is refused, as the index holds
        // nulls at the other end.
        if (o.desc != order.first().desc || o.nullsLast.value_or(!o.desc) == o.desc)
            return false;
        columns << o.column;
    }
    return t.listOrders.contains(columns);
}

// An empty list stands for all columns, in the order of the table definition.
QStringList columnsOrAll(const TableDef &t, const QStringList &cols)
{
    if (!cols.isEmpty())
        return cols;
    QStringList all;
    for (const Column &c : t.columns)
        all << c.name;
    return all;
}

QString selectList(const QStringList &cols)
{
    QStringList q;
    for (const QString &c : cols)
        q << ident(c);
    return q.join(QLatin1Char(','));
}

// Reads cells by position, so cols must be the very list that selectList wrote into the statement.
// The columns are looked up once, before the loop over the rows.
QList<QJsonObject> toJson(const TableDef &t, const QStringList &cols, const QList<SqlRow> &rows)
{
    QList<const Column *> defs;
    for (const QString &c : cols)
        defs << &readColumn(t, c);
    QList<QJsonObject> out;
    out.reserve(rows.size());
    for (const SqlRow &r : rows) {
        QJsonObject o;
        for (int i = 0; i < defs.size(); ++i)
            o.insert(defs[i]->name, output(*defs[i], r[i]));
        out << o;
    }
    return out;
}

// Maps a unique-index failure to the duplicate-key error the client recognises.
[[noreturn]] void rethrowWrite(const TableDef &t, const SqlError &e)
{
    if (e.code == SQLITE_CONSTRAINT_UNIQUE || e.code == SQLITE_CONSTRAINT_PRIMARYKEY) {
        const QString what = QString::fromStdString(e.what());
        // The primary key is the answer unless one of the unique lists below fits the message.
        QString key = t.name + QStringLiteral("_pkey");
        // SQLite names the failing columns at the end of its message, as in "items.tenant_id,
        // items.code". A unique list holding code on such a table gives items_code_key. The match
        // relies on the index starting with tenant_id and on the list having the index's column
        // order.
        for (const QStringList &cols : t.unique) {
            QStringList qualified;
            for (const QString &c : cols)
                qualified << t.sqlName() + QLatin1Char('.') + c;
            if (what.endsWith(t.sqlName() + QStringLiteral(".tenant_id, ") + qualified.join(QStringLiteral(", "))))
                key = t.name + QLatin1Char('_') + cols.join(QLatin1Char('_')) + QStringLiteral("_key");
        }
        throw pgError(409, "23505", QStringLiteral("duplicate key value violates unique constraint \"%1\"").arg(key));
    }
    // Re-raises the exception being handled, so this function may only be called from inside a
    // catch block.
    throw;
}

// A row may leave tenant_id out, but if it names one it must be the caller's. A null or a number
// reads as an empty text and so differs from any non-empty tenant.
void checkTenantColumn(const TableDef &t, const QString &tenant, const QJsonObject &row)
{
    if (row.contains(QLatin1String("tenant_id")) && row.value(QLatin1String("tenant_id")).toString() != tenant)
        throw pgError(403, "42501", QStringLiteral("new row violates row-level security policy for table \"%1\"").arg(t.name));
}

} // namespace

// Gives UTC text with six decimals, or nothing if the input can't be read. "2024-05-01
// 10:00:00.1234567+02:00" becomes "2024-05-01T08:00:00.123456Z": further digits are cut, not
// rounded. Since the width is fixed, comparing the texts compares the times.
std::optional<QString> normalizeTimestamp(const QString &textIn)
{
    QString text = textIn.trimmed();
    if (text.size() > 10 && text[10] == QLatin1Char(' '))
        text[10] = QLatin1Char('T');
    // Fractions beyond milliseconds are kept as microseconds, since stored stamps carry six digits.
    int micros = 0;
    static const QRegularExpression fraction(QStringLiteral("\\.(\\d+)"));
    // "yyyy-MM-ddTHH:mm:ss" is 19 characters long, so a fraction can only start at index 19.
    const QRegularExpressionMatch m = fraction.match(text, 19);
    if (m.hasMatch() && m.capturedStart() == 19) {
        // Padding comes before the cut, so ".5" becomes 500000: 500 milliseconds and 0
        // microseconds. Only the milliseconds go back into the text, as QDateTime holds no finer
        // part.
        const QString digits = (m.captured(1) + QStringLiteral("000000")).left(6);
        micros = digits.mid(3).toInt();
        text.replace(m.capturedStart(), m.capturedLength(), QLatin1Char('.') + digits.left(3));
    }
    QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(text, Qt::ISODate);
        // A bare date is taken as midnight UTC; the length check refuses anything that follows the
        // date.
        if (!d.isValid() || text.size() != 10)
            return std::nullopt;
        dt = QDateTime(d, QTime(0, 0), QTimeZone::utc());
    }
    if (dt.timeSpec() == Qt::LocalTime)
        dt = QDateTime(dt.date(), dt.time(), QTimeZone::utc()); // no zone given: the server's zone is UTC
    return dt.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QStringLiteral("%1Z").arg(micros, 3, 10, QLatin1Char('0'));
}

// Gives the current time in the stored form, later on each call than on the one before. The last
// value is shared by all threads under the mutex. If the clock stands still or goes back, the last
// value plus one microsecond is used, so two writes in this process never share a stamp. A restart
// begins again from the clock.
QString now()
{
    static std::mutex m;
    static qint64 last = 0;
    std::lock_guard<std::mutex> g(m);
    qint64 us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    if (us <= last)
        us = last + 1;
    last = us;
    // The microseconds are split in two: 1234007 gives 1234 milliseconds and a remainder of 7,
    // padded to "007" so that the width stays fixed.
    return QDateTime::fromMSecsSinceEpoch(us / 1000, QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
           QStringLiteral("%1Z").arg(us % 1000, 3, 10, QLatin1Char('0'));
}

// An empty result means all columns, as columnsOrAll reads it.
QStringList parseColumns(const TableDef &t, const QString &select)
{
    QStringList cols;
    if (select.trimmed().isEmpty())
        return cols;
    for (const QString &raw : select.split(QLatin1Char(','))) {
        const QString c = raw.trimmed();
        // A star anywhere overrides the names before it, and names after it are no longer checked.
        if (c == QLatin1String("*"))
            return {};
        readColumn(t, c);
        // A repeated name is dropped, since a JSON object holds one value for each key.
        if (!cols.contains(c))
            cols << c;
    }
    return cols;
}

// Any key that isn't one of the reserved words is taken as a column filter, so a mistyped
// parameter fails as an unknown column. Repeated filters and order terms add up, while a repeated
// select, limit or offset replaces the earlier one.
Selection parseQuery(const TableDef &t, const Params &params)
{
    Selection s;
    for (const auto &[key, value] : params) {
        if (key == QLatin1String("select")) {
            s.columns = parseColumns(t, value);
        } else if (key == QLatin1String("order")) {
            for (const QString &term : value.split(QLatin1Char(','))) {
                const QStringList parts = term.trimmed().split(QLatin1Char('.'));
                OrderTerm o;
                // An empty term, as after a trailing comma, has an empty name and fails here as an
                // unknown column.
                o.column = readColumn(t, parts.value(0)).name;
                for (qsizetype i = 1; i < parts.size(); ++i) {
                    const QString &p = parts[i];
                    if (p == QLatin1String("asc"))
                        o.desc = false;
                    else if (p == QLatin1String("desc"))
                        o.desc = true;
                    else if (p == QLatin1String("nullslast"))
                        o.nullsLast = true;
                    else if (p == QLatin1String("nullsfirst"))
                        o.nullsLast = false;
                    else
                        throw parseError(QStringLiteral("order (%1)").arg(term));
                }
                s.order << o;
            }
        } else if (key == QLatin1String("limit") || key == QLatin1String("offset")) {
            bool ok = false;
            const qint64 n = value.toLongLong(&ok);
            if (!ok || n < 0)
                throw parseError(QStringLiteral("%1 (%2)").arg(key, value));
            if (key == QLatin1String("limit"))
                s.limit = n;
            else
                s.offset = n;
        } else if (key == QLatin1String("or")) {
            s.where << parseOr(t, value);
        } else {
            s.where << parseFilter(t, key, value);
        }
    }
    return s;
}

QList<QJsonObject> select(Db &db, const TableDef &t, const QString &tenant, const Selection &s)
{
    const QStringList cols = columnsOrAll(t, s.columns);
    QList<SqlValue> binds;
    QString sql = QStringLiteral("SELECT ") + selectList(cols) + QStringLiteral(" FROM ") + ident(t.sqlName()) +
                  whereSql(t, tenant, s.where, binds);
    QStringList order;
    // In the listed form "column IS NULL" is 0 for values and 1 for nulls, so ascending puts nulls
    // last and descending puts them first. isListOrder has checked that this is the order asked
    // for.
    const bool listed = isListOrder(t, s.order);
    for (const OrderTerm &o : s.order) {
        const bool nullsLast = o.nullsLast.value_or(!o.desc);
        const QString column = ident(readColumn(t, o.column).name);
        const QString direction = o.desc ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
        // The same order, written as the list-order index holds it, so that the index gives the rows.
        if (listed)
            order << column + QStringLiteral(" IS NULL") + direction << column + direction;
        else
            order << column + direction + (nullsLast ? QStringLiteral(" NULLS LAST") : QStringLiteral(" NULLS FIRST"));
    }
    order << QStringLiteral("rowid"); // a stable order for equal keys and for no order at all
    sql += QStringLiteral(" ORDER BY ") + order.join(QLatin1Char(','));
    sql += QStringLiteral(" LIMIT ? OFFSET ?");
    // These marks come last in the statement, so their binds follow those of whereSql. SQLite
    // takes -1 as no limit, and it accepts OFFSET only together with LIMIT.
    binds << (s.limit ? *s.limit : qint64(-1)) << s.offset;
    return toJson(t, cols, db.query(sql, binds));
}

// Each row is a statement of its own and no transaction is opened here. If a later row fails, the
// earlier ones stay unless the caller rolls back.
QList<QJsonObject> insert(Db &db, const TableDef &t, const QString &tenant, const QList<QJsonObject> &rows,
                          const QStringList &returnColumns, bool want)
{
    // One statement text serves all rows: it names each column of the table, so the bind loop
    // below must go through t.columns in the same order.
    QStringList names;
    QStringList marks;
    for (const Column &c : t.columns) {
        names << ident(c.name);
        marks << QStringLiteral("?");
    }
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(ident(t.sqlName()), names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    QStringList ids;
    for (const QJsonObject &row : rows) {
        // An unknown key is refused here; the bind loop goes by the table's columns and would
        // silently drop it.
        for (auto it = row.begin(); it != row.end(); ++it)
            writeColumn(t, it.key());
        checkTenantColumn(t, tenant, row);
        // Taken once for each row, so that created_at and updated_at are equal on a new row.
        const QString stamp = now();
        QList<SqlValue> binds;
        QString id;
        for (const Column &c : t.columns) {
            if (c.name == QLatin1String("tenant_id")) {
                binds << tenant;
            } else if (c.name == QLatin1String("id")) {
                // A non-empty string or a number is kept as the id. A missing, null or empty one
                // gets a fresh UUID.
                const QJsonValue given = row.value(QLatin1String("id"));
                id = given.isString() && !given.toString().isEmpty() ? given.toString()
                     : given.isDouble()                            ? QString::number(given.toInteger())
                                                                   : crypto::uuidV4();
                binds << id;
            } else if (c.name == QLatin1String("updated_at")) {
                // A value sent for updated_at is ignored, so the column tells when the row was
                // written here.
                binds << stamp;
            } else if (c.name == QLatin1String("created_at") && !row.contains(c.name)) {
                binds << stamp;
            } else {
                // The default applies only if the key is absent; an explicit null is stored as
                // NULL.
                binds << stored(t, c, row.contains(c.name) ? row.value(c.name) : c.defaultValue);
            }
        }
        try {
            db.execute(sql, binds);
        } catch (const SqlError &e) {
            rethrowWrite(t, e);
        }
        ids << id;
    }
    // Lets callers that need no result, such as moveTrackedStock, skip one query for each row.
    if (!want)
        return {};
    QList<QJsonObject> out;
    // The rows are read back from the table, so the result shows the stored values and defaults,
    // in the order of the input.
    for (const QString &id : ids) {
        Selection s;
        s.columns = returnColumns;
        s.where << Condition::eq(QStringLiteral("id"), id);
        out += select(db, t, tenant, s);
    }
    return out;
}

// Changes all rows that match and returns them as they are after the change. With no conditions
// that is each row of the tenant.
QList<QJsonObject> update(Db &db, const TableDef &t, const QString &tenant, const QJsonObject &values,
                          const QList<Condition> &where, const QStringList &returnColumns)
{
    checkTenantColumn(t, tenant, values);
    QStringList sets;
    QList<SqlValue> binds;
    for (auto it = values.begin(); it != values.end(); ++it) {
        const Column &c = writeColumn(t, it.key());
        // The tenant was checked above and doesn't change, and updated_at is set below; a second
        // assignment to it would compete with that one.
        if (c.name == QLatin1String("tenant_id") || c.name == QLatin1String("updated_at"))
            continue;
        sets << ident(c.name) + QStringLiteral(" = ?");
        binds << stored(t, c, it.value());
    }
    // Always present, so the SET list is valid even when the body is empty.
    sets << QStringLiteral("updated_at = ?");
    binds << now();
    const QStringList cols = columnsOrAll(t, returnColumns);
    // The values of SET are already in binds when whereSql appends its own, which matches the
    // order of the marks.
    const QString sql = QStringLiteral("UPDATE ") + ident(t.sqlName()) + QStringLiteral(" SET ") + sets.join(QLatin1Char(',')) +
                        whereSql(t, tenant, where, binds) + QStringLiteral(" RETURNING ") + selectList(cols);
    try {
        return toJson(t, cols, db.query(sql, binds));
    } catch (const SqlError &e) {
        // Never returns, so the function needs no return after the catch.
        rethrowWrite(t, e);
    }
}

// Deletes the matching rows and returns their last content. With no conditions it empties the
// table for the tenant.
QList<QJsonObject> remove(Db &db, const TableDef &t, const QString &tenant, const QList<Condition> &where,
                          const QStringList &returnColumns)
{
    QList<SqlValue> binds;
    const QStringList cols = columnsOrAll(t, returnColumns);
    // The same filter and binds serve two statements for products. The copy into product_deletions
    // has to run first, while the rows still exist, and its time is bound ahead of the others
    // because its mark stands before the WHERE.
    const QString filter = whereSql(t, tenant, where, binds);
    // Deleted products are remembered with the time, so a till's delta sync learns that some are gone.
    if (t.name == QLatin1String("products"))
        db.execute(QStringLiteral("INSERT INTO product_deletions (tenant_id, id, deleted_at) SELECT tenant_id, id, ? FROM ") +
                       ident(t.sqlName()) + filter,
                   QList<SqlValue>{now()} + binds);
    const QString sql = QStringLiteral("DELETE FROM ") + ident(t.sqlName()) + filter + QStringLiteral(" RETURNING ") + selectList(cols);
    return toJson(t, cols, db.query(sql, binds));
}

} // namespace tables
