#pragma once
// Random values, digests and key derivation over OpenSSL.
#include <QByteArray>
#include <QString>

namespace crypto {

QByteArray randomBytes(int n);
// n random characters of the URL-safe Base64 alphabet.
QString randomToken(int n);
// Lowercase RFC 4122 version-4 UUID.
QString uuidV4();
QString randomDigits(int n);

QByteArray sha256(const QByteArray &data);
QByteArray hmacSha256(const QByteArray &key, const QByteArray &data);
QByteArray pbkdf2Sha256(const QByteArray &password, const QByteArray &salt, int iterations, int length = 32);
// The PIN hash the client sends: PBKDF2-HMAC-SHA256 of the PIN with the fixed application salt, lowercase hex.
QString pinHash(const QString &pin);

QByteArray base64Url(const QByteArray &data);
// Decodes the unpadded base64url form only; *ok is false for any other text.
QByteArray fromBase64Url(const QByteArray &text, bool *ok);

bool constantTimeEqual(const QByteArray &a, const QByteArray &b);

} // namespace crypto
