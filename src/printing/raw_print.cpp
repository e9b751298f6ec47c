/*
 * Runs one raw job through the spooler in the order its calls require: open, start document, start
 * page, write, then end and close in reverse. A refusal becomes a result with its text, while an
 * exception passes on after clean-up. Two flags tell the catch block what is still open.
 */
#include "printing/raw_print.h"

using namespace Qt::StringLiterals;

ActionResult rawPrint(RawSpooler &spooler, const QString &printerName, const QByteArray &bytes, const QString &jobName)
{
    if (!spooler.openPrinter(printerName))
        return ActionResult::refused(u"تعذر فتح الطابعة \"%1\""_s.arg(printerName));

    // From here every path closes the printer; once the document started, it is ended first.
    bool open = true;
    bool docStarted = false;
    try {
        if (spooler.startDocPrinter(jobName) == 0) {
            // Cleared before the call, here and below, so that if closing itself throws, the catch
            // block does not close a second time.
            open = false;
            spooler.closePrinter();
            return ActionResult::refused(u"الطابعة رفضت أمر الطباعة"_s);
        }
        docStarted = true;
        spooler.startPagePrinter();
        uint32_t written = 0;
        const bool ok = spooler.writePrinter(bytes, written);
        spooler.endPagePrinter();
        // Success alone is not enough: a job of 5000 bytes of which the spooler took 4096 counts
        // as incomplete. The answer waits until document and printer are closed.
        const bool complete = ok && qsizetype(written) == bytes.size();
        docStarted = false;
        spooler.endDocPrinter();
        open = false;
        spooler.closePrinter();
        if (!complete)
            return ActionResult::refused(u"ما اكتمل الإرسال للطابعة"_s);
        return ActionResult();
    } catch (...) {
        try {
            if (docStarted)
                spooler.endDocPrinter();
            if (open)
                spooler.closePrinter();
        } catch (...) {
            // The first failure is the one worth telling.
        }
        throw;
    }
}

ActionResult windowsRawPrint(const QString &printerName, const QByteArray &bytes, const QString &jobName)
{
    auto spooler = systemSpooler();
    return rawPrint(*spooler, printerName, bytes, jobName);
}
