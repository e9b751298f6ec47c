#pragma once
// Demo PINs with their hashes worked out once ahead, for the test starts: hashing the demo's PINs is most of
// what a start costs, and every test starts a back office. The PINs of one start are drawn at random from
// the pool, so tests still see PINs they cannot guess.
#include <QList>
#include <QString>
#include <utility>

class PinPool {
public:
    // The pool in `file`: one "PIN hash" pair a line, the hash as crypto::pinHash gives it. Throws on a file
    // that cannot be read or a line that is not such a pair.
    static PinPool read(const QString &file);
    // Writes `count` distinct random PINs and their hashes to `file`. Only PINs of four different digits
    // that do not step evenly go in (never 1111, 1234 or 2468), so a test's obvious wrong PIN is never a
    // demo PIN.
    static void write(const QString &file, int count);
    // Fewer PINs than this in a file are refused: the demo needs one for its admin and each employee.
    static constexpr int kLeast = 16;

    bool empty() const { return _pins.isEmpty(); }
    qsizetype size() const { return _pins.size(); }
    // The PIN and its hash at index i.
    const std::pair<QString, QString> &at(qsizetype i) const { return _pins.at(i); }

private:
    QList<std::pair<QString, QString>> _pins;
};
