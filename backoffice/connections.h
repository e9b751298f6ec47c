#pragma once
// The database's connections: one for each thread that serves requests, so that readers wait neither for
// each other nor for a writer (the file is in WAL mode), while write transactions take turns on one lock.
#include "db.h"

#include <QString>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

class Connections {
public:
    // path ":memory:" asks for a database that lasts as long as this object: several connections cannot
    // share a private in-memory one, so it is a file of its own in scratchDir, removed at the end.
    // Opens the first connection (for the calling thread). Throws SqlError.
    Connections(const QString &path, const QString &scratchDir);
    ~Connections();
    Connections(const Connections &) = delete;
    Connections &operator=(const Connections &) = delete;

    // The calling thread's connection, opened on first use.
    Db &local();

private:
    std::unique_ptr<Db> open();

    QString _path;
    bool _scratch = false;
    quint64 _serial; // tells this object's connections from those of an earlier one at the same address
    std::mutex _writes;
    std::mutex _lock; // guards _open
    std::unordered_map<std::thread::id, std::unique_ptr<Db>> _open;
};
