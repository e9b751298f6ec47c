/*
 * Draws identifiers from the system's random source and checks text against the same 64-character
 * alphabet the tokens are made of, so a token passes the check whenever its length is in range.
 */
#include "core/ids.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <algorithm>
#include <array>

QString uuidV4()
{
    std::array<quint32, 4> words;
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    QByteArray b(reinterpret_cast<const char *>(words.data()), 16);
    // Six of the 128 bits are fixed: the high half of byte 6 becomes 4 for the version (0xFF turns
    // into 0x4F), and byte 8 starts with bits 10 for the variant (0xFF turns into 0xBF).
    b[6] = char((uchar(b[6]) & 0x0F) | 0x40);
    b[8] = char((uchar(b[8]) & 0x3F) | 0x80);
    const QString hex = QString::fromLatin1(b.toHex());
    return hex.mid(0, 8) + QLatin1Char('-') + hex.mid(8, 4) + QLatin1Char('-') + hex.mid(12, 4) + QLatin1Char('-')
        + hex.mid(16, 4) + QLatin1Char('-') + hex.mid(20, 12);
}

QString randomToken(int n)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    const int length = n + n / 3;
    QString out;
    out.reserve(length);
    for (int i = 0; i < length; ++i)
        out.append(QLatin1Char(alphabet[QRandomGenerator::system()->bounded(64)]));
    return out;
}

bool isUrlSafeText(QStringView text, qsizetype minLength, qsizetype maxLength)
{
    if (text.size() < minLength || text.size() > maxLength)
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '_';
    });
}
