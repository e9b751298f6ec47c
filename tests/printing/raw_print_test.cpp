/*
 * Runs rawPrint against a spooler that only records, and compares the exact order of calls, the
 * refusal text and the bytes handed over. Each test sets the spooler's switches first, makes one
 * print call and then reads the log. Together the cases fix how much has to be undone after a
 * failure at each step, from opening the printer to writing the data.
 */
#include "printing/raw_print.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// Records every spooler call and answers as told.
class RecordingSpooler : public RawSpooler {
public:
    QStringList calls;
    bool openOk = true;
    // Zero stands for a refused document; other values let the job go on.
    uint32_t jobId = 7;
    bool writeOk = true;
    // Bytes left out of the reported count while the call itself still succeeds, so a short write
    // can be told from a failed one.
    int shortBy = 0;
    bool throwOnWrite = false;
    QByteArray received;

    bool openPrinter(const QString &name) override
    {
        calls << u"open:"_s + name;
        return openOk;
    }
    uint32_t startDocPrinter(const QString &jobName) override
    {
        calls << u"startDoc:"_s + jobName;
        return jobId;
    }
    bool startPagePrinter() override
    {
        calls << u"startPage"_s;
        // False in every test, so the success case also shows that the job goes on to write.
        return false; // ignored by the job
    }
    bool writePrinter(const QByteArray &bytes, uint32_t &written) override
    {
        // Logged before the throw, so a write that fails with an exception still appears in the
        // log.
        calls << u"write:%1"_s.arg(bytes.size());
        if (throwOnWrite)
            throw std::runtime_error("spooler gone");
        received += bytes;
        written = uint32_t(bytes.size() - shortBy);
        return writeOk;
    }
    bool endPagePrinter() override
    {
        calls << u"endPage"_s;
        return true;
    }
    bool endDocPrinter() override
    {
        calls << u"endDoc"_s;
        return true;
    }
    bool closePrinter() override
    {
        calls << u"close"_s;
        return true;
    }
};

// Nine bytes, so the log entry reads write:9 and the short write reports 6.
const QByteArray job = QByteArray::fromHex("1b401b64041d564200");

} // namespace

TEST(RawPrint, StepsAndTextsOfEachOutcome)
{
    struct Case {
        const char *what;
        std::function<void(RecordingSpooler &)> setup;
        QString refusal; // empty for a job that went through
        QStringList calls;
    };
    const QString w = u"write:%1"_s.arg(job.size());
    // The clean-up follows what was opened: nothing after a failed open, only the close after a
    // refused document, and the full ending once a page was started, even when the write fell
    // short.
    const Case cases[] = {
        {"success", [](RecordingSpooler &) {}, QString(),
         {"open:TM-T20", "startDoc:INV-1", "startPage", w, "endPage", "endDoc", "close"}},
        {"unknown printer", [](RecordingSpooler &s) { s.openOk = false; },
         u"تعذر فتح الطابعة \"TM-T20\""_s, {"open:TM-T20"}},
        {"document refused", [](RecordingSpooler &s) { s.jobId = 0; },
         u"الطابعة رفضت أمر الطباعة"_s, {"open:TM-T20", "startDoc:INV-1", "close"}},
        {"short write", [](RecordingSpooler &s) { s.shortBy = 3; },
         u"ما اكتمل الإرسال للطابعة"_s,
         {"open:TM-T20", "startDoc:INV-1", "startPage", w, "endPage", "endDoc", "close"}},
        {"failed write", [](RecordingSpooler &s) { s.writeOk = false; },
         u"ما اكتمل الإرسال للطابعة"_s,
         {"open:TM-T20", "startDoc:INV-1", "startPage", w, "endPage", "endDoc", "close"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RecordingSpooler spooler;
        c.setup(spooler);
        const ActionResult printed = rawPrint(spooler, u"TM-T20"_s, job, u"INV-1"_s);
        EXPECT_EQ(bool(printed), c.refusal.isEmpty());
        EXPECT_EQ(printed.text(), c.refusal);
        EXPECT_EQ(spooler.calls, c.calls);
    }
}

TEST(RawPrint, FailureInsideTheDocumentEndsAndClosesBeforeItIsPassedOn)
{
    RecordingSpooler spooler;
    spooler.throwOnWrite = true;
    EXPECT_THROW(rawPrint(spooler, u"P"_s, job, u"J"_s), std::runtime_error);
    // Unlike a write that reports failure, an exception skips endPage, but the document and the
    // printer are still released before it reaches the caller.
    EXPECT_EQ(spooler.calls, QStringList({"open:P", "startDoc:J", "startPage",
                                          u"write:%1"_s.arg(job.size()), "endDoc", "close"}));
}

TEST(RawPrint, BytesArriveUnchanged)
{
    RecordingSpooler spooler;
    QByteArray big(100000, '\0');
    // 31 is odd, so every run of 256 bytes holds all 256 values, zero included. Text conversion, a
    // stop at a zero byte or a shifted block would show up in the comparison.
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 31);
    ASSERT_EQ(rawPrint(spooler, u"P"_s, big, u"J"_s), ActionResult());
    EXPECT_EQ(spooler.received, big);
}
