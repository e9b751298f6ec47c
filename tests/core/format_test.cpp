/*
 * Checks the text that the formatting functions produce for money, quantities, dates, elapsed time
 * and left-to-right runs. Most tests walk a table of inputs and exact expected strings, and print
 * the input when a row fails. They share a fixture that switches the process-wide default locale
 * before each test and sets it to the C locale afterwards, so a function that picked up the
 * default locale would show up as a mismatch.
 */
#include "core/format.h"

#include <gtest/gtest.h>
#include <QLocale>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {

// Formatting must not follow the interface locale: run every case under an Arabic default locale.
class Format : public testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::SaudiArabia)); }
    // The default locale belongs to the whole process; without this, tests run later in the same
    // program would inherit the Arabic one.
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

// Two decimals, grouped thousands and an optional currency sign after the number. A negative
// amount that rounds to zero keeps its minus (-0.004 gives -0.00), while negative zero itself
// prints as 0.00.
TEST_F(Format, Money)
{
    struct Row { double v; bool symbol; const char *out; };
    for (const Row &r : std::initializer_list<Row>{
             {0, false, "0.00"}, {1234.5, false, "1,234.50"}, {1234567, false, "1,234,567.00"},
             {-0.5, false, "-0.50"}, {12, true, "12.00 \u20C1"}, {999.999, false, "1,000.00"},
             {100, false, "100.00"}, {1000, false, "1,000.00"}, {-0.004, false, "-0.00"},
             {-1234.5, true, "-1,234.50 \u20C1"}, {99999.995, false, "99,999.99"}, // stored just below .995
             {123456.78, false, "123,456.78"}, {0.1 + 0.2, false, "0.30"}, {-0.0, false, "0.00"},
             // Exact ties round away from zero; values stored just below a tie round down.
             {0.125, false, "0.13"}, {-0.125, false, "-0.13"}, {1000.375, false, "1,000.38"},
             {2.675, false, "2.67"}, {1.005, false, "1.00"}, {0.005, false, "0.01"},
             // Ties where one unit of the value's last place is larger than a halala.
             {70368744177664.125, false, "70,368,744,177,664.13"}, {-70368744177664.125, false, "-70,368,744,177,664.13"},
             {562949953421312.875, false, "562,949,953,421,312.88"}, {70368744177664.14, false, "70,368,744,177,664.14"}})
        EXPECT_EQ(money(r.v, r.symbol), QString::fromUtf8(r.out)) << r.v;
}

TEST_F(Format, Qty)
{
    struct Row { double x; const char *out; };
    for (const Row &r : std::initializer_list<Row>{
             {3, "3"}, {2.0, "2"}, {2.5, "2.5"}, {0.125, "0.125"}, {1.2346, "1.235"}, {1.2345, "1.234"},
             {2.0001, "2"}, {-2.5, "-2.5"}, {2.0004, "2"}, {2.0006, "2.001"}, {0, "0"}, {-0.0, "0"},
             {1234567, "1234567"}, {-3, "-3"},
             {0.0625, "0.063"}, {-0.0625, "-0.063"}, {1.0625, "1.063"}, {1.0005, "1"},
             {8796093022208.0625, "8796093022208.063"}, {-8796093022208.0625, "-8796093022208.063"},
             {70368744177664.5625, "70368744177664.563"}}) // 1.0005 is stored just below
        EXPECT_EQ(qty(r.x), QString::fromLatin1(r.out)) << r.x;
}

QDateTime utc(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

TEST_F(Format, SaudiDatesWhateverTheZoneOfTheValue)
{
    struct Row { QDateTime t; const char *date; const char *dateTime; };
    // Saudi time is UTC+3, so the day changes at 21:00 UTC: 20:59:59 is still 23:59 on 5 March,
    // and 21:00 is already 00:00 on 6 March. Other rows cross a year's end and reach a leap day;
    // year 999 is printed without padding.
    const QList<Row> rows{
        {utc(2025, 3, 5, 21, 30), "2025-03-06", "2025-03-06  00:30"},
        {utc(2025, 3, 5, 20, 59, 59), "2025-03-05", "2025-03-05  23:59"},
        {utc(2025, 3, 5, 21, 0), "2025-03-06", "2025-03-06  00:00"},
        {utc(2024, 12, 31, 21, 0), "2025-01-01", "2025-01-01  00:00"},
        {utc(2024, 2, 28, 22, 15), "2024-02-29", "2024-02-29  01:15"},
        {utc(999, 1, 9, 6, 7), "999-01-09", "999-01-09  09:07"},
    };
    for (const Row &r : rows) {
        // The same instant carried in other zones, as a machine elsewhere would hold it.
        for (int offset : {0, 3 * 3600, -5 * 3600, 9 * 3600 + 1800, 14 * 3600}) {
            // Changes only the offset the value carries, not the instant, so the expected strings
            // stay the same for each offset.
            const QDateTime t = r.t.toOffsetFromUtc(offset);
            SCOPED_TRACE(t.toString(Qt::ISODate).toStdString());
            EXPECT_EQ(dateKsa(t), QString::fromLatin1(r.date));
            EXPECT_EQ(dateTimeKsa(t), QString::fromLatin1(r.dateTime));
        }
        // Repeats the check in the zone of the machine running the test, whichever that is.
        EXPECT_EQ(dateKsa(r.t.toLocalTime()), QString::fromLatin1(r.date));
    }
    EXPECT_EQ(ksa(utc(2025, 3, 5, 21, 30)).time(), QTime(0, 30));
}

TEST_F(Format, IsoDateKeepsItsOwnFields)
{
    EXPECT_EQ(isoDate(QDate(2025, 3, 6)), u"2025-03-06"_s);
    EXPECT_EQ(isoDate(QDate(2025, 12, 31)), u"2025-12-31"_s);
    // 23:30 UTC is already 6 March in Saudi Arabia, but the plain date taken from the value says 5
    // March and has to stay so.
    EXPECT_EQ(isoDate(utc(2025, 3, 5, 23, 30).date()), u"2025-03-05"_s); // no shift to UTC+3
}

// Each unit is cut down to whole numbers: 59 min 59 s gives 59 minutes, and 49 hours give 2 days.
// A time in the future, here the row with -3600, reads as now, and days are the largest unit even
// at 1000.
TEST_F(Format, Ago)
{
    const QDateTime now = utc(2025, 3, 6, 12, 0);
    struct Row { qint64 seconds; const char *out; };
    for (const Row &r : std::initializer_list<Row>{
             {0, "الآن"}, {59, "الآن"}, {-3600, "الآن"}, {60, "قبل 1 د"}, {59 * 60 + 59, "قبل 59 د"},
             {3600, "قبل 1 س"}, {23 * 3600 + 59 * 60, "قبل 23 س"}, {24 * 3600, "قبل 1 يوم"},
             {49 * 3600, "قبل 2 يوم"}, {1000 * 86400, "قبل 1000 يوم"}})
        EXPECT_EQ(ago(now.addSecs(-r.seconds), now), QString::fromUtf8(r.out)) << r.seconds;
    // Truncation, not rounding: 59.999 s is still now.
    EXPECT_EQ(ago(now.addMSecs(-59999), now), u"الآن"_s);
}

// The run is wrapped in U+2066 (left-to-right isolate) and U+2069 (pop directional isolate), which
// keeps a code such as INV-7781 in order inside Arabic text. An empty string stays empty and gets
// no marks.
TEST_F(Format, LeftToRightRunIsIsolated)
{
    EXPECT_EQ(ltr(QString()), QString());
    const QString run = ltr(u"INV-7781"_s);
    EXPECT_EQ(run.front(), QChar(0x2066));
    EXPECT_EQ(run.back(), QChar(0x2069));
    EXPECT_EQ(run.mid(1, run.size() - 2), u"INV-7781"_s);
}

} // namespace
