/*
 * Writes a text file of random PINs with their hashes and reads such a file back into a PinPool.
 * Writing draws PINs until enough different ones pass the filter, and hashes them before the file
 * is opened. Reading is all or nothing: one malformed line, a repeated PIN or too few entries
 * throws, so a caller never gets part of a pool.
 */
#include "pin_pool.h"

#include "crypto.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <stdexcept>

namespace {

// Four different digits, not stepping by one fixed amount (1234, 4321, 2468, 9753).
bool unguessable(const QString &pin)
{
    // Four different characters also mean at least four characters, which the indexing below
    // relies on.
    if (QSet<QChar>(pin.begin(), pin.end()).size() != 4)
        return false;
    const int step = pin[1].unicode() - pin[0].unicode();
    // 2468 steps by 2, 2, 2 and is refused; 1235 steps by 1, 1, 2 and passes.
    return pin[2].unicode() - pin[1].unicode() != step || pin[3].unicode() - pin[2].unicode() != step;
}

} // namespace

PinPool PinPool::read(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the PIN pool " + file.toStdString());
    static const QRegularExpression line(QRegularExpression::anchoredPattern(QStringLiteral("([0-9]{4}) ([0-9a-f]{64})")));
    PinPool pool;
    QSet<QString> seen;
    for (const QByteArray &raw : f.readAll().split('\n')) {
        // The newline that ends the last line leaves an empty piece after the split.
        if (raw.isEmpty())
            continue;
        const QRegularExpressionMatch m = line.match(QString::fromLatin1(raw));
        if (!m.hasMatch() || seen.contains(m.captured(1)))
            throw std::runtime_error("a bad line in the PIN pool " + file.toStdString());
        seen.insert(m.captured(1));
        pool._pins.append({m.captured(1), m.captured(2)});
    }
    if (pool._pins.size() < kLeast)
        throw std::runtime_error("too few PINs in the PIN pool " + file.toStdString());
    return pool;
}

void PinPool::write(const QString &file, int count)
{
    QSet<QString> taken;
    QByteArray out;
    // Runs until count PINs are found, so count must stay below the 5040 PINs that have four
    // different digits, less the evenly stepping ones.
    while (taken.size() < count) {
        const QString pin = crypto::randomDigits(4);
        if (taken.contains(pin) || !unguessable(pin))
            continue;
        taken.insert(pin);
        out += pin.toLatin1() + ' ' + crypto::pinHash(pin).toLatin1() + '\n';
    }
    // QSaveFile replaces the target only on commit, so a failed write leaves an earlier pool as it
    // was.
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size() || !f.commit())
        throw std::runtime_error("cannot write the PIN pool " + file.toStdString());
}
