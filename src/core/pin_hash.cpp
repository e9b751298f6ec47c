/*
 * Derives a PIN's hex hash, inline or on a pool thread, and digests that text with a device salt
 * into a storage key.
 */
#include "core/pin_hash.h"

#include "build_config.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QtConcurrent/QtConcurrent>
#include <QCoroFuture>

QByteArray pbkdf2Sha256(const QByteArray &password, const QByteArray &salt, int iterations, int keyLength)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password, salt, iterations, keyLength);
}

QString hashPin(const QString &pin)
{
    // Iterations and length are the header's defaults; changing them, the salt or the encoding
    // changes every PIN's hash.
    return QString::fromLatin1(pbkdf2Sha256(pin.toUtf8(), QByteArray(build::pinSalt)).toHex());
}

// The PIN is taken by value so the coroutine owns it while suspended.
QCoro::Task<QString> hashPinInBackground(QString pin)
{
    // The worker gets only the PIN text and hands back the hex text; nothing else is shared.
    QFuture<QString> hashed = QtConcurrent::run(&hashPin, pin);
    const QString hex = co_await hashed;
    co_return hex;
}

QString offlinePinKey(const QString &pinHash, const QString &deviceSalt)
{
    // The hash enters as hex text, not raw bytes, so its letter case affects the key.
    const QByteArray text = (pinHash + QLatin1Char(':') + deviceSalt).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
}
