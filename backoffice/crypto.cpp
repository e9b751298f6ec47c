/*
 * Wraps OpenSSL for random values, digests and key derivation, and adds the text forms used for
 * tokens, ids and hashes. The random helpers all draw on randomBytes, which throws instead of
 * returning weak output.
 */
#include "crypto.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <stdexcept>

namespace crypto {

namespace {
// Salt and iteration count both feed pinHash, so changing either one makes existing PIN hashes
// stop matching.
constexpr char kPinSalt[] = "tarvo-key-seed-v7";
constexpr int kPinIterations = 100000;
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
} // namespace

QByteArray randomBytes(int n)
{
    QByteArray out(n, '\0');
    if (n > 0 && RAND_bytes(reinterpret_cast<unsigned char *>(out.data()), n) != 1)
        throw std::runtime_error("no random bytes");
    return out;
}

QString randomToken(int n)
{
    const QByteArray bytes = randomBytes(n);
    QString out;
    out.reserve(n);
    for (char c : bytes)
        out += QLatin1Char(kAlphabet[static_cast<unsigned char>(c) & 63]);
    return out;
}

QString randomDigits(int n)
{
    QString out;
    while (out.size() < n) {
        // Rejection sampling keeps every digit uniform.
        const unsigned char c = static_cast<unsigned char>(randomBytes(1).at(0));
        // 250 is the largest multiple of 10 that a byte can reach: 137 gives '7', while 253 is
        // thrown away and drawn again.
        if (c < 250)
            out += QLatin1Char(char('0' + c % 10));
    }
    return out;
}

QString uuidV4()
{
    QByteArray b = randomBytes(16);
    // Sets the version and variant bits and leaves the rest random: 0xAB becomes 0x4B here, and
    // 0xFF becomes 0xBF in byte 8.
    b[6] = char((b[6] & 0x0F) | 0x40);
    b[8] = char((b[8] & 0x3F) | 0x80);
    const QByteArray h = b.toHex();
    return QString::fromLatin1(h.mid(0, 8) + '-' + h.mid(8, 4) + '-' + h.mid(12, 4) + '-' + h.mid(16, 4) + '-' + h.mid(20, 12));
}

QByteArray sha256(const QByteArray &data)
{
    QByteArray out(SHA256_DIGEST_LENGTH, '\0');
    SHA256(reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()),
           reinterpret_cast<unsigned char *>(out.data()));
    return out;
}

QByteArray hmacSha256(const QByteArray &key, const QByteArray &data)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!HMAC(EVP_sha256(), key.constData(), key.size(), reinterpret_cast<const unsigned char *>(data.constData()),
              size_t(data.size()), out, &len))
        throw std::runtime_error("hmac failed");
    return QByteArray(reinterpret_cast<const char *>(out), int(len));
}

QByteArray pbkdf2Sha256(const QByteArray &password, const QByteArray &salt, int iterations, int length)
{
    QByteArray out(length, '\0');
    if (PKCS5_PBKDF2_HMAC(password.constData(), password.size(), reinterpret_cast<const unsigned char *>(salt.constData()),
                          salt.size(), iterations, EVP_sha256(), length, reinterpret_cast<unsigned char *>(out.data())) != 1)
        throw std::runtime_error("pbkdf2 failed");
    return out;
}

// The salt is fixed, so equal PINs give equal hashes and a hash can be computed without looking
// anything up.
QString pinHash(const QString &pin)
{
    return QString::fromLatin1(pbkdf2Sha256(pin.toUtf8(), QByteArray(kPinSalt), kPinIterations).toHex());
}

QByteArray base64Url(const QByteArray &data)
{
    return data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// The caller must pass a valid ok pointer and test it before using the result. For example, "AA"
// and "AB" both decode to one zero byte, but that byte encodes to "AA", so "AB" is refused.
QByteArray fromBase64Url(const QByteArray &text, bool *ok)
{
    auto r = QByteArray::fromBase64Encoding(text, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    // Only the one spelling that base64Url writes: no "=" padding, no stray bits in the last character.
    // A token with a second spelling would be a second valid token.
    *ok = bool(r) && base64Url(r.decoded) == text;
    return r.decoded;
}

// Different lengths return at once; for equal lengths the time does not depend on where the bytes
// differ.
bool constantTimeEqual(const QByteArray &a, const QByteArray &b)
{
    return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

} // namespace crypto
