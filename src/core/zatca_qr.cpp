/*
 * Builds the QR text by appending five fields to one byte array, each a tag byte, a length and
 * UTF-8 bytes, then encoding the whole as base64. Time and amounts become text first, so every
 * field takes the same path. The VAT check stands apart: phase1Qr encodes the number it is given
 * without calling it.
 */
#include "core/zatca_qr.h"

#include <QByteArray>
#include <charconv>
#include <stdexcept>

namespace {

QByteArray _berLength(qsizetype n)
{
    QByteArray out;
    // Up to 127 the length is its own byte. Above that, a first byte of 0x81 or 0x82 tells how
    // many length bytes follow, high byte first: 300 gives 82 01 2C.
    if (n < 128) {
        out.append(static_cast<char>(n));
    } else if (n <= 255) {
        out.append(static_cast<char>(0x81));
        out.append(static_cast<char>(n));
    } else if (n <= 0xFFFF) {
        out.append(static_cast<char>(0x82));
        out.append(static_cast<char>(n >> 8));
        out.append(static_cast<char>(n & 0xFF));
    } else {
        throw std::length_error("QR field longer than 65535 bytes");
    }
    return out;
}

QByteArray _tlv(int tag, const QString &text)
{
    const QByteArray value = text.toUtf8();
    QByteArray out;
    out.append(static_cast<char>(tag));
    out.append(_berLength(value.size()));
    out.append(value);
    return out;
}

// Two decimals, a point, no grouping, whatever the locale.
QString amount(double v)
{
    // The largest double has 309 digits before the point, so sign, point and two decimals still
    // fit.
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
    return QString::fromLatin1(buf, res.ptr - buf);
}

QString pad(int n, int width)
{
    return QString::number(n).rightJustified(width, u'0');
}

} // namespace

QString isoUtc(const QDateTime &t)
{
    const QDateTime u = t.toUTC();
    const QDate d = u.date();
    const QTime c = u.time();
    return QString::number(d.year()) + u'-' + pad(d.month(), 2) + u'-' + pad(d.day(), 2) + u'T'
        + pad(c.hour(), 2) + u':' + pad(c.minute(), 2) + u':' + pad(c.second(), 2) + u'.' + pad(c.msec(), 3)
        + u'Z';
}

QString phase1Qr(const QString &sellerName, const QString &vatNumber, const QDateTime &issuedAt, double total,
                 double vat)
{
    QByteArray bytes;
    bytes += _tlv(1, sellerName);
    bytes += _tlv(2, vatNumber);
    bytes += _tlv(3, isoUtc(issuedAt));
    bytes += _tlv(4, amount(total));
    bytes += _tlv(5, amount(vat));
    return QString::fromLatin1(bytes.toBase64());
}

bool isValidVat(const QString &text)
{
    // The size test comes first, so front() and back() never run on empty text.
    if (text.size() != 15 || text.front() != u'3' || text.back() != u'3')
        return false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}
