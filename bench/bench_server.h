#pragma once
// The development back office started by a benchmark: on a free port with the demo tenant, and the
// start-up line it prints (its port, its CA file, the demo sign-in). Qt Core only, so the back office's
// own benchmark needs none of the client.
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <stdexcept>

namespace bench_support {

// Where the back office keeps its database: in memory, or in a file of its temporary data folder.
enum class Database { memory, file };

struct Server {
    QTemporaryDir dir;
    QProcess process;
    QJsonObject line;

    explicit Server(const QStringList &more = {}, Database db = Database::memory)
    {
        QStringList args{"--port", "0", "--data", dir.path()};
        if (db == Database::memory)
            args << "--db" << ":memory:";
        process.setProgram(QStringLiteral(TARVO_BACKOFFICE_BIN));
        process.setArguments(args + QStringList{"--seed-demo"} + more);
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start();
        if (!process.waitForStarted(10000))
            throw std::runtime_error("tarvo-backoffice did not start");
        // Seeding many orders before it listens takes a while.
        while (!process.canReadLine())
            if (!process.waitForReadyRead(120000))
                throw std::runtime_error("tarvo-backoffice gave no start-up line");
        line = QJsonDocument::fromJson(process.readLine()).object();
    }
    ~Server() { stop(); }
    void stop()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    int port() const { return line.value("port").toInt(); }
    QString caPath() const { return line.value("ca").toString(); }
};

} // namespace bench_support
