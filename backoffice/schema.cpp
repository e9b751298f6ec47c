/*
 * Holds the table definitions and the internal SQL scripts, and turns them into SQLite tables and
 * indexes. Both lists are filled through registration objects and must be complete before
 * createSchema runs, as it creates just what it finds there. Its statements can be repeated on an
 * existing file: what is there stays and what is missing is added.
 */
#include "schema.h"

#include "db.h"

#include <QSet>
#include <stdexcept>

namespace {

// A local static is built on first use, so registrations made by static objects in other source
// files work in whatever order those files are initialised.
QList<TableDef> &registry()
{
    static QList<TableDef> tables;
    return tables;
}

QString sqlType(ColType t)
{
    switch (t) {
    case ColType::integer:
    case ColType::boolean: return QStringLiteral("INTEGER");
    case ColType::number: return QStringLiteral("REAL");
    default: return QStringLiteral("TEXT");
    }
}

// Columns a and b of table x with "_idx" give t_x_a_b_idx. The suffix keeps a lookup index and a
// unique key on the same columns apart.
QString indexName(const TableDef &t, const QStringList &cols, const char *suffix)
{
    return t.sqlName() + QLatin1Char('_') + cols.join(QLatin1Char('_')) + QLatin1String(suffix);
}

QString colList(const QStringList &cols)
{
    QStringList q;
    for (const QString &c : cols)
        q << ident(c);
    return q.join(QLatin1Char(','));
}

} // namespace

const Column *TableDef::column(const QString &n) const
{
    for (const Column &c : columns)
        if (c.name == n)
            return &c;
    return nullptr;
}

// A definition must not list the four common columns itself, or they would appear twice in CREATE
// TABLE.
void registerTable(TableDef def)
{
    if (findTable(def.name))
        throw std::logic_error("table registered twice: " + def.name.toStdString());
    QList<Column> cols{{"id", ColType::text}, {"tenant_id", ColType::text}};
    cols += def.columns;
    cols += QList<Column>{{"created_at", ColType::timestamp}, {"updated_at", ColType::timestamp}};
    def.columns = cols;
    registry().append(std::move(def));
}

const TableDef *findTable(const QString &name)
{
    for (const TableDef &t : registry())
        if (t.name == name)
            return &t;
    return nullptr;
}

const QList<TableDef> &allTables()
{
    return registry();
}

static QList<const char *> &internalSchema()
{
    static QList<const char *> scripts;
    return scripts;
}

// Keeps the pointer, not a copy, so the text must live as long as the program, as a string literal
// does.
SchemaRegistration::SchemaRegistration(const char *sql)
{
    internalSchema().append(sql);
}

void createSchema(Db &db)
{
    for (const char *sql : internalSchema())
        db.script(sql);
    for (const TableDef &t : registry()) {
        QStringList defs;
        // SQLite lets nulls into a primary key of this kind, so the two key columns need NOT NULL
        // spelled out.
        for (const Column &c : t.columns)
            defs << ident(c.name) + QLatin1Char(' ') + sqlType(c.type) +
                        (c.name == QLatin1String("id") || c.name == QLatin1String("tenant_id") ? QStringLiteral(" NOT NULL") : QString());
        defs << QStringLiteral("PRIMARY KEY (tenant_id, id)");
        db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)").arg(ident(t.sqlName()), defs.join(QLatin1Char(','))));
        QSet<QString> have;
        for (const SqlRow &r : db.query(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {t.sqlName()}))
            have.insert(sqlText(r[0]));
        // Done before the indexes, which may name a new column. Rows already stored read null in
        // it.
        for (const Column &c : t.columns)
            if (!have.contains(c.name))
                db.execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(ident(t.sqlName()), ident(c.name), sqlType(c.type)));
        db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (tenant_id, updated_at)")
                       .arg(ident(indexName(t, {"updated_at"}, "_idx")), ident(t.sqlName())));
        for (const QStringList &cols : t.indexes)
            db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (tenant_id,%3)")
                           .arg(ident(indexName(t, cols, "_idx")), ident(t.sqlName()), colList(cols)));
        // SQLite sorts nulls first. The term "c IS NULL" is 0 for values and 1 for nulls, so
        // putting it before c moves the nulls to the end.
        for (const QStringList &cols : t.listOrders) {
            QStringList terms;
            for (const QString &c : cols)
                terms << ident(c) + QStringLiteral(" IS NULL") << ident(c);
            db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (tenant_id,%3)")
                           .arg(ident(indexName(t, cols, "_order")), ident(t.sqlName()), terms.join(QLatin1Char(','))));
        }
        // SQLite counts nulls as different from one another, so rows with a null in one of these
        // columns do not clash.
        for (const QStringList &cols : t.unique)
            db.execute(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS %1 ON %2 (tenant_id,%3)")
                           .arg(ident(indexName(t, cols, "_key")), ident(t.sqlName()), colList(cols)));
    }
}
