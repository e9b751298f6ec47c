#pragma once
// The registry of tables the REST interface serves. Every table and column name used in SQL comes from
// here, never from a request. A new table is one TableRegistration in a source file (see tables.cpp).
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

class Db;

enum class ColType { text, integer, number, boolean, json, timestamp };

struct Column {
    QString name;
    ColType type = ColType::text;
    // Stored when an insert does not give the column; Undefined means null.
    QJsonValue defaultValue = QJsonValue::Undefined;
    // The longest value stored: characters of a text, bytes of a JSON value's text; 0 takes the type's limit.
    int maxLength = 0;

    static constexpr int textLimit = 1000;
    static constexpr int jsonLimit = 256 * 1024;
    int limit() const { return maxLength > 0 ? maxLength : type == ColType::json ? jsonLimit : textLimit; }
};

struct TableDef {
    QString name;
    // Own columns; every table also has id, tenant_id, created_at and updated_at (added on registration).
    QList<Column> columns = {};
    // Column sets unique within a tenant (a second row with the same values is a duplicate key).
    QList<QStringList> unique = {};
    // Extra lookup indexes within a tenant; (tenant_id, updated_at) exists for every table.
    QList<QStringList> indexes = {};
    // Orders that lists are paged in, each term in one direction with nulls after the values (or, read
    // backwards, all descending with nulls first): an index that gives the rows in that order, so a page
    // of a large table is read without sorting all of it.
    QList<QStringList> listOrders = {};
    // False: clients may read but only server procedures write (inserts, updates and deletes are refused).
    bool clientWrites = true;

    const Column *column(const QString &name) const;
    QString sqlName() const { return QStringLiteral("t_") + name; }
};

void registerTable(TableDef def);
const TableDef *findTable(const QString &name);
const QList<TableDef> &allTables();

// Creates the registered tables, indexes and internal tables, adding columns that a newer definition has
// to an older file.
void createSchema(Db &db);

struct TableRegistration {
    explicit TableRegistration(TableDef def) { registerTable(std::move(def)); }
};

// Internal tables that the REST interface never serves (users, sessions, PIN hashes, ...): one
// SchemaRegistration of idempotent SQL ("CREATE TABLE IF NOT EXISTS ...") next to the code that uses them.
struct SchemaRegistration {
    explicit SchemaRegistration(const char *sql);
};
