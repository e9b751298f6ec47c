#pragma once
#include "core/action_result.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

// The seven calls of a raw spooler job, as the Windows spooler names them. A backend returns the
// spooler's own success values; it throws only when the spooler itself cannot be reached (library or
// function missing, connection to the print server lost), and such a failure is passed on unchanged.
class RawSpooler {
public:
    virtual ~RawSpooler() = default;
    virtual bool openPrinter(const QString &printerName) = 0;
    // The job id, 0 when the printer refuses the document.
    virtual uint32_t startDocPrinter(const QString &jobName) = 0;
    virtual bool startPagePrinter() = 0;
    // False when the write failed; written receives the count the spooler took.
    virtual bool writePrinter(const QByteArray &bytes, uint32_t &written) = 0;
    virtual bool endPagePrinter() = 0;
    virtual bool endDocPrinter() = 0;
    virtual bool closePrinter() = 0;
};

// The spooler of this operating system: winspool on Windows, the CUPS server elsewhere.
std::unique_ptr<RawSpooler> systemSpooler();

// Hands one ready ESC/POS job unchanged to an installed printer: done when the whole job went to the
// spooler. Synchronous: the spooler calls block until they return.
ActionResult rawPrint(RawSpooler &spooler, const QString &printerName, const QByteArray &bytes, const QString &jobName);
ActionResult windowsRawPrint(const QString &printerName, const QByteArray &bytes, const QString &jobName);
