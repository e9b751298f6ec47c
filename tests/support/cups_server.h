#pragma once
// A private CUPS scheduler for one test: its own configuration, spool, logs and socket in a temporary
// folder, so queues can be added and jobs printed without touching the machine's printing.
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace testing_support {

class CupsServer {
public:
    CupsServer() = default;
    ~CupsServer();
    // Starts cupsd and points this process's CUPS client at it (CUPS_SERVER), so call it before any
    // other CUPS use in the process. False, with why(), when cupsd cannot run here.
    bool start();
    const QString &why() const { return _why; }
    QString socketPath() const;
    // A raw queue (no filters) sending to deviceUri, enabled and accepting jobs.
    bool addRawQueue(const QString &name, const QString &deviceUri);
    QString errorLog() const;

private:
    bool _admin(const QStringList &args);

    std::unique_ptr<QTemporaryDir> _dir;
    QProcess _cupsd;
    QString _why;
};

} // namespace testing_support
