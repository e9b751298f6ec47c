/*
 * Checks phase1Qr by taking its Base64 text apart again into five tagged fields: seller name, VAT
 * number, time stamp, total and tax amount. decode() walks the whole byte string and hands back
 * the values by tag, while head() gives the raw leading bytes, so that the length encoding is also
 * compared without going through decode(). The time format and the VAT number rule have tables of
 * their own.
 */
#include "core/zatca_qr.h"

#include <gtest/gtest.h>
#include <QLocale>
#include <QTimeZone>
#include <map>

using namespace Qt::StringLiterals;

namespace {

// Reads the fields back from the QR text: tag -> value bytes, failing on any malformed length.
std::map<int, QByteArray> decode(const QString &qr)
{
    // With this option one illegal character gives an empty result, which the next check catches;
    // the default decoding would skip the character silently.
    const QByteArray raw = QByteArray::fromBase64(qr.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    EXPECT_FALSE(raw.isEmpty());
    std::map<int, QByteArray> fields;
    qsizetype i = 0;
    while (i < raw.size()) {
        const int tag = static_cast<uint8_t>(raw[i++]);
        // char may be signed, and then 0x81 would read as -127 and match neither long form below.
        // The cast keeps it at 129.
        int len = static_cast<uint8_t>(raw[i++]);
        // A first byte below 128 is the length itself; 0x81 and 0x82 announce one or two length
        // bytes. The checks in the branches also demand the shortest form, so a length of 100
        // written as 81 64 fails.
        if (len == 0x81) {
            len = static_cast<uint8_t>(raw[i++]);
            EXPECT_GE(len, 128);
        } else if (len == 0x82) {
            // High byte first: 01 2C gives 1 * 256 + 44 = 300.
            len = static_cast<uint8_t>(raw[i]) << 8 | static_cast<uint8_t>(raw[i + 1]);
            i += 2;
            EXPECT_GE(len, 256);
        } else {
            EXPECT_LT(len, 128);
        }
        EXPECT_LE(i + len, raw.size());
        // Checked before the assignment, which would quietly replace the earlier value of a
        // repeated tag.
        EXPECT_EQ(fields.count(tag), 0u);
        fields[tag] = raw.mid(i, len);
        i += len;
    }
    return fields;
}

// The bytes of the first field (tag, length bytes, value).
QByteArray head(const QString &qr, qsizetype n)
{
    return QByteArray::fromBase64(qr.toLatin1()).left(n);
}

// 12:05:03.042 at +03:00 is 09:05:03.042 in UTC. The 42 milliseconds show whether the fraction is
// padded to three digits.
const QDateTime kIssued(QDate(2025, 3, 7), QTime(12, 5, 3, 42), Qt::OffsetFromUTC, 3 * 3600);

TEST(Phase1Qr, FieldsRoundTrip)
{
    // An Arabic default locale would bring other digits or separators into locale-aware
    // formatting; the QR fields must stay in plain ASCII form. The C locale is set again before
    // the checks so that later tests do not inherit this one.
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::SaudiArabia));
    const QString name = u"مقهى النخيل"_s;
    const QString qr = phase1Qr(name, u"300000000000003"_s, kIssued, 1234.5, 161.02);
    QLocale::setDefault(QLocale::c());
    const auto f = decode(qr);
    ASSERT_EQ(f.size(), 5u);
    EXPECT_EQ(QString::fromUtf8(f.at(1)), name);
    EXPECT_EQ(f.at(1).size(), name.toUtf8().size()); // bytes, not characters
    EXPECT_EQ(f.at(2), QByteArray("300000000000003"));
    EXPECT_EQ(f.at(3), QByteArray("2025-03-07T09:05:03.042Z"));
    EXPECT_EQ(f.at(4), QByteArray("1234.50"));
    EXPECT_EQ(f.at(5), QByteArray("161.02"));
    // Standard, padded Base64.
    EXPECT_EQ(qr.size() % 4, 0);
    EXPECT_FALSE(qr.contains(u'-') || qr.contains(u'_'));
}

TEST(Phase1Qr, FieldBytes)
{
    const QDateTime t = kIssued;
    EXPECT_EQ(head(phase1Qr("abc", "", t, 0, 0), 5), QByteArray::fromHex("0103616263"));
    // Empty texts keep their tag with length 0, so tag 2 follows directly after 01 00.
    EXPECT_EQ(head(phase1Qr("", "", t, 0, 0), 4), QByteArray::fromHex("01000200"));
    // A total of 9 is the four bytes 9.00.
    EXPECT_EQ(decode(phase1Qr("", "", t, 9, 0)).at(4), QByteArray("9.00"));
    // The last two fields take 6 bytes each: tag, length and four characters.
    EXPECT_EQ(QByteArray::fromBase64(phase1Qr("", "", t, 9, 0).toLatin1()).right(12),
              QByteArray::fromHex("0404") + "9.00" + QByteArray::fromHex("0504") + "0.00");
}

TEST(Phase1Qr, LongFormLengthsWithArabicNames)
{
    // Each Arabic letter is two UTF-8 bytes; an odd byte count gets one ASCII letter.
    struct Row { int bytes; QByteArray lengthBytes; };
    // The rows sit on both sides of each change of form: 127 is the last one-byte length, 128 the
    // first with 81, 256 the first with 82.
    for (const Row &r : std::initializer_list<Row>{{127, QByteArray::fromHex("7F")},
                                                   {128, QByteArray::fromHex("8180")},
                                                   {200, QByteArray::fromHex("81C8")},
                                                   {255, QByteArray::fromHex("81FF")},
                                                   {256, QByteArray::fromHex("820100")},
                                                   {300, QByteArray::fromHex("82012C")}}) {
        SCOPED_TRACE(r.bytes);
        // For 255 bytes this is 127 letters of two bytes plus one "a". Counting characters would
        // give 128 instead.
        const QString name = QString(r.bytes / 2, QChar(0x0645)) + (r.bytes % 2 ? u"a"_s : QString());
        ASSERT_EQ(name.toUtf8().size(), r.bytes);
        const QString qr = phase1Qr(name, u"310122393500003"_s, kIssued, 31, 4.04);
        EXPECT_EQ(head(qr, 1 + r.lengthBytes.size()), QByteArray::fromHex("01") + r.lengthBytes);
        const auto f = decode(qr);
        EXPECT_EQ(QString::fromUtf8(f.at(1)), name);
        EXPECT_EQ(f.at(2), QByteArray("310122393500003"));
        EXPECT_EQ(f.at(4), QByteArray("31.00"));
        EXPECT_EQ(f.at(5), QByteArray("4.04"));
    }
    // 65535 is FF FF, the largest length two bytes can hold; one more must throw instead of
    // wrapping to 0.
    EXPECT_THROW(phase1Qr(QString(65536, u'a'), "", kIssued, 0, 0), std::length_error);
    EXPECT_NO_THROW(decode(phase1Qr(QString(65535, u'a'), "", kIssued, 0, 0)));
}

TEST(Phase1Qr, TimeStampInUtc)
{
    struct Row { QDateTime t; const char *out; };
    const int at3 = 3 * 3600;
    // Taking off three hours can also change the date: 01:30 on 7 March becomes 22:30 on the 6th,
    // and the first hours of 2025 fall in 2024.
    const QList<Row> rows{
        {kIssued, "2025-03-07T09:05:03.042Z"},
        {QDateTime(QDate(2025, 3, 7), QTime(1, 30), Qt::OffsetFromUTC, at3), "2025-03-06T22:30:00.000Z"},
        {QDateTime(QDate(2025, 1, 1), QTime(2, 59, 59, 999), Qt::OffsetFromUTC, at3), "2024-12-31T23:59:59.999Z"},
        {QDateTime(QDate(2025, 3, 7), QTime(9, 5, 3, 42), Qt::UTC), "2025-03-07T09:05:03.042Z"},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(isoUtc(r.t), QString::fromLatin1(r.out));
        EXPECT_EQ(decode(phase1Qr("", "", r.t, 0, 0)).at(3), QByteArray(r.out));
    }
}

TEST(VatNumber, Check)
{
    // A valid number is exactly fifteen ASCII digits with a 3 at each end. The row with a single
    // Arabic-Indic zero has the right length and ends, so only the digit test can turn it down,
    // and QChar::isDigit would let it pass.
    struct Row { QString text; bool valid; };
    const QString zeros13(13, u'0');
    for (const Row &r : std::initializer_list<Row>{
             {"3" + zeros13 + "3", true},
             {"310122393500003", true},
             {"3" + QString(12, u'0') + "3", false},      // 14 digits
             {"3" + QString(14, u'0') + "3", false},      // 16 digits
             {"3" + zeros13 + "4", false},                // ends in another digit
             {"1" + zeros13 + "3", false},                // starts with another digit
             {" 3" + zeros13 + "3", false},               // leading space
             {"3" + zeros13 + "3 ", false},               // trailing space
             {"3" + zeros13 + "3\n", false},              // trailing newline
             {"3000000 000000 3", false},                 // inner space
             {u"٣٠٠٠٠٠٠٠٠٠٠٠٠٠٣"_s, false}, // Arabic-Indic digits
             {"3" + QString(12, u'0') + u"٠"_s + "3", false},
             {"3000000000000a3", false},
             {"", false}})
        EXPECT_EQ(isValidVat(r.text), r.valid) << r.text.toStdString();
}

} // namespace
