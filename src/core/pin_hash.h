#pragma once
#include <QByteArray>
#include <QString>
#include <QCoroTask>

// PIN hashes are made the same way on every device and on the web, so the server can compare them:
// PBKDF2-HMAC-SHA256 of the PIN with the application's fixed salt, 100,000 iterations, 32 bytes, hex.

inline constexpr int kPinHashIterations = 100000;

QByteArray pbkdf2Sha256(const QByteArray &password, const QByteArray &salt, int iterations = kPinHashIterations,
                        int keyLength = 32);
// Lowercase hex, 64 characters. Takes noticeable time: call it from a worker (hashPinInBackground).
QString hashPin(const QString &pin);
// hashPin on a short-lived worker thread, so the event loop keeps turning meanwhile.
QCoro::Task<QString> hashPinInBackground(QString pin);
// The key a remembered PIN is kept under: SHA-256 of hash + ":" + the installation's salt, lowercase hex.
QString offlinePinKey(const QString &pinHash, const QString &deviceSalt);
