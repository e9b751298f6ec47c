/*
 * Keeps three views of the customers in step: rows by id, a list ordered by name and then id, and
 * a lookup from normalised phone to id. Small changes go through _put(), which swaps one customer
 * in all three; full or large answers rebuild them on a worker and replace them together. Both
 * paths leave dirty marks, which pending() turns into a write and clears, and unwritten() sets
 * again after a failure. reset() moves _generation on, so a take() still waiting for its worker
 * drops the result.
 */
#include "services/customer_directory.h"

#include "core/api.h"
#include "core/heap.h"
#include "core/json_text.h"
#include "core/json_values.h"
#include "data/record_fields.h"

#include <QJsonArray>
#include <QPointer>
#include <QtConcurrent/QtConcurrent>
#include <QCoroFuture>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// A delta with more changed customers than this rebuilds the list on a worker instead of row by row.
constexpr qsizetype kRowByRow = 500;

bool customerLess(const Customer &a, const Customer &b)
{
    if (a.name != b.name)
        return a.name < b.name;
    // The id breaks ties between equal names, so two customers with different ids never compare as
    // equal and a binary search can land on exactly one.
    return a.id < b.id;
}

QString phoneKey(const Customer &c)
{
    return normPhone(c.phone.value_or(QString()));
}

void putRows(QHash<QString, QJsonObject> &rows, const QJsonValue &list)
{
    for (const QJsonObject &row : objectsOf(list))
        rows.insert(textOf(row.value(u"id"_s)), row);
}

} // namespace

// For example "+966 50 123 4567" becomes 966501234567, then 501234567 without the country code,
// then 0501234567. The 00966 form ends the same, so stored and typed numbers meet on one key.
QString normPhone(const QString &text)
{
    QString d;
    d.reserve(text.size());
    for (const QChar c : text)
        if (c.unicode() >= '0' && c.unicode() <= '9')
            d.append(c);
    if (d.startsWith(u"00966"_s))
        d.remove(0, 5);
    if (d.startsWith(u"966"_s))
        d.remove(0, 3);
    if (d.size() == 9 && d.startsWith(QLatin1Char('5')))
        d.prepend(QLatin1Char('0'));
    return d;
}

CustomerDirectory::CustomerDirectory(QObject *parent) : QObject(parent) {}

void CustomerDirectory::reset()
{
    ++_generation;
    heap::freeInBackground(std::exchange(_held, Held()));
    _loyaltyRequired = 10;
    _db.reset();
    _dirty.clear();
    _dirtyAll = false;
    _loyaltyDirty = false;
}

CustomerDirectory::Held CustomerDirectory::_built(QHash<QString, QJsonObject> rows)
{
    Held h;
    h.rows = std::move(rows);
    h.customers.reserve(h.rows.size());
    for (const QJsonObject &row : std::as_const(h.rows))
        h.customers.append(Customer(row));
    std::sort(h.customers.begin(), h.customers.end(), customerLess);
    // A customer whose phone holds no digits stays in the list but gets no lookup entry, so such
    // customers don't gather under an empty key.
    for (const Customer &c : std::as_const(h.customers))
        if (const QString k = phoneKey(c); !k.isEmpty())
            h.byPhone.insert(k, c.id);
    return h;
}

CustomerDirectory::Held CustomerDirectory::heldOf(const QList<CatalogDb::Row> &rows)
{
    QHash<QString, QJsonObject> held;
    held.reserve(rows.size());
    // A stored text that doesn't parse to an object is skipped and the other rows still load.
    for (const auto &[id, text] : rows)
        if (const std::optional<QJsonValue> v = parseJsonText(text); v && v->isObject())
            held.insert(id, v->toObject());
    return _built(std::move(held));
}

void CustomerDirectory::adopt(std::shared_ptr<CatalogDb> db, Held held, const std::optional<QJsonObject> &data)
{
    _db = std::move(db);
    heap::freeInBackground(std::exchange(_held, std::move(held)));
    if (data)
        _applyLoyalty(*data);
    // The threshold just applied came with the stored data, so it needs no writing back.
    _loyaltyDirty = false;
    emit changed();
}

bool CustomerDirectory::_applyLoyalty(const QJsonObject &m)
{
    const QJsonValue loyalty = m.value(u"loyalty_required"_s);
    if (loyalty.isNull() || loyalty.isUndefined())
        return false;
    const int before = _loyaltyRequired;
    // Clamped before the comparison: an answer of 250 while 100 is held counts as no change, and 0
    // becomes 1. A missing or null value leaves the threshold alone.
    _loyaltyRequired = static_cast<int>(std::clamp<int64_t>(intOf(loyalty), 1, 100));
    return _loyaltyRequired != before;
}

QCoro::Task<std::optional<bool>> CustomerDirectory::take(QJsonObject answer)
{
    const QPointer<CustomerDirectory> self(this);
    const quint64 generation = _generation;
    bool any = false;
    const bool full = answer.value(u"full"_s) == QJsonValue(true);
    // A full answer is rebuilt whatever its size, because rows it no longer names must go; a delta
    // of 500 rows still goes row by row, one of 501 does not.
    if (full || answer.value(u"customers"_s).toArray().size() > kRowByRow) {
        // Built anew on a worker from a snapshot; again on a newer one when a local change came meanwhile.
        std::optional<Held> replacement;
        for (int attempt = 0; attempt < 3; ++attempt) {
            const quint64 edits = _rowEdits;
            // The worker gets its own implicitly shared copy of the rows and touches no member, so
            // _put() may change the held ones while it runs.
            QFuture<Held> work = QtConcurrent::run([answer, full, rows = _held.rows]() mutable {
                if (full)
                    rows.clear();
                putRows(rows, answer.value(u"customers"_s));
                return _built(std::move(rows));
            });
            Held built = co_await heap::taken(std::move(work));
            if (!self || generation != _generation)
                co_return std::nullopt;
            replacement = std::move(built);
            if (edits == _rowEdits)
                break;
        }
        any = replacement->rows != _held.rows;
        // A rebuild doesn't record which ids changed, so the next write replaces the whole table.
        _dirtyAll = true;
        heap::freeInBackground(std::exchange(_held, std::move(*replacement)));
    } else {
        for (const QJsonObject &row : objectsOf(answer.value(u"customers"_s))) {
            const auto held = _held.rows.constFind(textOf(row.value(u"id"_s)));
            // A row equal to the held one is passed over, which keeps it out of the next write and
            // out of the returned result.
            if (held != _held.rows.constEnd() && *held == row)
                continue;
            _put(row);
            any = true;
        }
    }
    if (_applyLoyalty(answer)) {
        _loyaltyDirty = true;
        any = true;
    }
    emit changed();
    co_return any;
}

CatalogDb::Part CustomerDirectory::pending()
{
    QList<CatalogDb::Rows> out;
    // Marks are cleared when the part is made, not when it is stored, so a change made during the
    // write is marked afresh for the next one.
    if (std::exchange(_loyaltyDirty, false))
        out.append({CatalogDb::Table::customerData, false, {{u"loyalty_required"_s, QByteArray::number(_loyaltyRequired)}}});
    const bool whole = std::exchange(_dirtyAll, false);
    QHash<QString, QJsonObject> rows;
    if (whole) {
        rows = _held.rows; // shared, not copied
    } else {
        for (const QString &id : std::as_const(_dirty))
            rows.insert(id, _held.rows.value(id));
    }
    _dirty.clear();
    // The changed rows as the table keeps them, a row gone as an empty text; encoded on the database's worker.
    return [out = std::move(out), rows = std::move(rows), whole]() mutable {
        CatalogDb::Rows customers{CatalogDb::Table::customers, whole, {}};
        customers.rows.reserve(rows.size());
        for (auto it = rows.cbegin(); it != rows.cend(); ++it)
            customers.rows.append({it.key(), it.value().isEmpty() ? QByteArray() : jsonText(it.value())});
        out.append(std::move(customers));
        return out;
    };
}

QCoro::Task<> CustomerDirectory::_persist()
{
    const std::shared_ptr<CatalogDb> db = _db;
    if (!db)
        co_return;
    const QPointer<CustomerDirectory> self(this);
    QList<CatalogDb::Part> parts{pending()};
    const bool ok = co_await db->write(std::move(parts));
    // After a reset or a move to another database, a failed write to the old one must not mark the
    // new one's rows.
    if (!ok && self && db == _db)
        unwritten();
}

qsizetype CustomerDirectory::_at(const Customer &c) const
{
    const QList<Customer> &list = _held.customers;
    const auto it = std::lower_bound(list.cbegin(), list.cend(), c, customerLess);
    // The search needs the name and id the customer was listed under; with a changed name it ends
    // elsewhere, the id differs and the result is -1.
    return it != list.cend() && it->id == c.id ? it - list.cbegin() : -1;
}

qsizetype CustomerDirectory::_at(const QString &id) const
{
    const auto row = _held.rows.constFind(id);
    return row == _held.rows.constEnd() ? -1 : _at(Customer(*row));
}

void CustomerDirectory::_list(Customer c)
{
    if (const QString k = phoneKey(c); !k.isEmpty())
        _held.byPhone.insert(k, c.id);
    // Inserting at the lower bound keeps the order that _at() searches by, without sorting again.
    const auto at = std::lower_bound(_held.customers.begin(), _held.customers.end(), c, customerLess);
    _held.customers.insert(at, std::move(c));
}

void CustomerDirectory::_unlist(const Customer &c)
{
    const qsizetype at = _at(c);
    if (at < 0)
        return;
    // Removes only this customer's pair, so others sharing the phone can still be found.
    if (const QString k = phoneKey(c); !k.isEmpty())
        _held.byPhone.remove(k, c.id);
    _held.customers.removeAt(at);
}

void CustomerDirectory::_put(const QJsonObject &row)
{
    ++_rowEdits;
    const QString id = textOf(row.value(u"id"_s));
    _dirty.insert(id);
    auto held = _held.rows.find(id);
    if (held != _held.rows.end()) {
        // The old row must be unlisted before it is overwritten, since its name and phone are what
        // locate the old entries.
        _unlist(Customer(*held));
        *held = row;
    } else {
        _held.rows.insert(id, row);
    }
    _list(Customer(row));
}

std::optional<Customer> CustomerDirectory::byPhone(const QString &phone) const
{
    const QString n = normPhone(phone);
    // Checked after normalising: 501234567 has grown to ten digits and passes, while 12345 finds
    // nobody.
    if (n.size() < 9)
        return std::nullopt;
    // When several customers share the phone, the one earliest in the sorted list wins, so the
    // answer doesn't depend on hash order.
    qsizetype first = -1;
    for (auto it = _held.byPhone.constFind(n); it != _held.byPhone.cend() && it.key() == n; ++it)
        if (const qsizetype at = _at(it.value()); at >= 0 && (first < 0 || at < first))
            first = at;
    if (first < 0)
        return std::nullopt;
    return _held.customers.at(first);
}

QCoro::Task<> CustomerDirectory::upsertCustomer(QJsonObject row)
{
    const QString id = textOf(row.value(u"id"_s));
    // An unknown id starts from an empty object, so the row is stored as given; a key present with
    // null does overwrite the held value.
    QJsonObject merged = _held.rows.value(id);
    for (auto it = row.begin(); it != row.end(); ++it)
        merged.insert(it.key(), it.value());
    _put(merged);
    // Listeners hear of the change before the write is awaited, so they don't wait for the
    // database.
    emit changed();
    co_await _persist();
}
