#pragma once
#include "core/single_flight.h"
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QCoroTask>
#include <functional>
#include <memory>
#include <optional>

// JSON documents by key, one file "<key>.json" per key in the data folder. Each write replaces the whole
// document through "<key>.json.tmp", flushed to disk and renamed over the main file; writes of one key run
// one after another in call order, writes of different keys may overlap.
class LocalStore {
public:
    // The per-user data folder ("tarvo_data" in the application-data folder), created when missing.
    static QCoro::Task<std::unique_ptr<LocalStore>> open();
    // A store in the given folder (created when missing).
    static std::unique_ptr<LocalStore> openAt(const QString &dir);

    // Keys become file names, so only [A-Za-z0-9_-] is accepted: a tenant id from the server must
    // never reach outside the data folder.
    static bool isValidKey(const QString &key);

    // Gives a document's JSON text; runs on a worker thread, so it may touch only what it holds.
    using Encoder = std::function<QByteArray()>;
    // Runs on the caller's thread when a write's turn has come and gives its encoder, or none to skip it.
    using Snapshot = std::function<std::optional<Encoder>()>;

    // Completes when this write has finished; true when the document is on disk. Never throws. The value
    // is encoded on a worker thread.
    QCoro::Task<bool> write(QString key, QJsonValue value);
    // The same for a value the caller has already written as JSON text, so a large document built from
    // unchanged parts need not be encoded again in whole.
    QCoro::Task<bool> writeText(QString key, QByteArray json);
    // The same for a document taken when the write's turn comes: changes made while earlier writes of the
    // key run are all in it, so a caller can let later changes join a write that has not started yet.
    // A skipped write gives false.
    QCoro::Task<bool> writeWhenDue(QString key, Snapshot snapshot);
    // The stored value, or none (missing, unreadable, invalid). Does not wait for pending writes. A main
    // file that does not parse is first renamed aside ("<key>.json.damaged-<UTC stamp>"), so the owner's
    // next write cannot destroy what it held. Safe to call from a worker thread (it
    // touches only the files).
    std::optional<QJsonValue> read(const QString &key) const;
    std::optional<QJsonObject> readMap(const QString &key) const;
    // The stored document's JSON text as read() finds it, not checked: for an owner that reads a large
    // document part by part (see topMembers) instead of as one parsed tree, checking each part. An owner
    // that finds it damaged sets it aside with setAside(), as read() does.
    std::optional<QByteArray> readText(const QString &key) const;
    void setAside(const QString &key) const;
    std::optional<QJsonArray> readList(const QString &key) const;
    // True when a document of this key did not parse and was set aside since the store was opened.
    bool wasSetAside(const QString &key) const;
    // Notes that what a key held was set aside by its owner (a database set aside as damaged).
    void noteSetAside(const QString &key) const { _setAside.insert(key); }
    // Keys of the documents (and databases, see SalesLedgerDb) of which a set-aside copy is in the folder.
    QStringList setAsideNames() const;
    // Keys of all documents that have a main file. Throws std::runtime_error when the folder can't be listed.
    QStringList names() const;
    // Deletes every document whose key is not kept (temporary files, set-aside copies and the key's
    // database files included).
    void wipe(const QSet<QString> &keep);

    const QString &dir() const { return _dir; }

private:
    explicit LocalStore(QString dir);
    QString _path(const QString &key) const;
    std::optional<QJsonValue> _readMain(const QString &key, const QString &path) const;
    // Renames a main file that does not parse aside, under a dated name beside it.
    void _putAside(const QString &key, const QString &path) const;

    QString _dir;
    // The order of one key's writes: each waits until every earlier one of that key has finished. A write
    // that must wait is woken once, by its own signal: a signal shared by all waiters, emitted again before
    // every waiter had taken the first one, would call a waiter that had already moved on.
    struct KeyTurns {
        quint64 issued = 0;
        quint64 finished = 0;
        QHash<quint64, std::shared_ptr<FlightSignal>> waiting; // by ticket
    };
    QHash<QString, std::shared_ptr<KeyTurns>> _turns;
    // Reading is logically const; setting a damaged file aside is bookkeeping of the folder.
    mutable QSet<QString> _setAside;
};
