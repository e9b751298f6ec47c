#include "printing/raw_print.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Records every spooler call and answers as told.
class RecordingSpooler : public RawSpooler {
public:
    QStringList calls;
    bool openOk = true;
    uint32_t jobId = 7;
    bool writeOk = true;
    int shortBy = 0;
    bool throwOnWrite = false;
    QByteArray received;

    bool openPrinter(const QString &name) override
    {
        calls << QStringLiteral("open:") + name;
        return openOk;
    }
    uint32_t startDocPrinter(const QString &jobName) override
    {
        calls << QStringLiteral("startDoc:") + jobName;
        return jobId;
    }
    bool startPagePrinter() override
    {
        calls << QStringLiteral("startPage");
        return false; // ignored by the job
    }
    bool writePrinter(const QByteArray &bytes, uint32_t &written) override
    {
        calls << QStringLiteral("write:%1").arg(bytes.size());
        if (throwOnWrite)
            throw std::runtime_error("spooler gone");
        received += bytes;
        written = uint32_t(bytes.size() - shortBy);
        return writeOk;
    }
    bool endPagePrinter() override
    {
        calls << QStringLiteral("endPage");
        return true;
    }
    bool endDocPrinter() override
    {
        calls << QStringLiteral("endDoc");
        return true;
    }
    bool closePrinter() override
    {
        calls << QStringLiteral("close");
        return true;
    }
};

const QByteArray job = QByteArray::fromHex("1b401b64041d564200");

} // namespace

TEST(RawPrint, StepsAndTextsOfEachOutcome)
{
    struct Case {
        const char *what;
        std::function<void(RecordingSpooler &)> setup;
        std::optional<QString> result;
        QStringList calls;
    };
    const QString w = QStringLiteral("write:%1").arg(job.size());
    const Case cases[] = {
        {"success", [](RecordingSpooler &) {}, std::nullopt,
         {"open:TM-T20", "startDoc:INV-1", "startPage", w, "endPage", "endDoc", "close"}},
        {"unknown printer", [](RecordingSpooler &s) { s.openOk = false; },
         QString::fromUtf8("تعذر فتح الطابعة \"TM-T20\""), {"open:TM-T20"}},
        {"document refused", [](RecordingSpooler &s) { s.jobId = 0; },
         QString::fromUtf8("الطابعة رفضت أمر الطباعة"), {"open:TM-T20", "startDoc:INV-1", "close"}},
        {"short write", [](RecordingSpooler &s) { s.shortBy = 3; },
         QString::fromUtf8("ما اكتمل الإرسال للطابعة"),
         {"open:TM-T20", "startDoc:INV-1", "startPage", w, "endPage", "endDoc", "close"}},
        {"failed write", [](RecordingSpooler &s) { s.writeOk = false; },
         QString::fromUtf8("ما اكتمل الإرسال للطابعة"),
         {"open:TM-T20", "startDoc:INV-1", "startPage", w, "endPage", "endDoc", "close"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RecordingSpooler spooler;
        c.setup(spooler);
        EXPECT_EQ(rawPrint(spooler, QStringLiteral("TM-T20"), job, QStringLiteral("INV-1")), c.result);
        EXPECT_EQ(spooler.calls, c.calls);
    }
}

TEST(RawPrint, FailureInsideTheDocumentEndsAndClosesBeforeItIsPassedOn)
{
    RecordingSpooler spooler;
    spooler.throwOnWrite = true;
    EXPECT_THROW(rawPrint(spooler, QStringLiteral("P"), job, QStringLiteral("J")), std::runtime_error);
    EXPECT_EQ(spooler.calls, QStringList({"open:P", "startDoc:J", "startPage",
                                          QStringLiteral("write:%1").arg(job.size()), "endDoc", "close"}));
}

TEST(RawPrint, BytesArriveUnchanged)
{
    RecordingSpooler spooler;
    QByteArray big(100000, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 31);
    ASSERT_EQ(rawPrint(spooler, QStringLiteral("P"), big, QStringLiteral("J")), std::nullopt);
    EXPECT_EQ(spooler.received, big);
}
