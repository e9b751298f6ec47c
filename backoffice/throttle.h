#pragma once
// Counting of wrong guesses (passwords, PINs) by what is being guessed: a few tries, then a pause. The
// counters live in the database, so they hold across devices, connections and restarts.
#include <QString>

class Db;

struct ThrottleRule {
    QString scope;       // what the key names: "login_email", "login_address", "pin_user", ...
    int tries;           // wrong guesses before the pause
    qint64 pauseSeconds; // length of the pause
};

// Seconds left of the key's pause, 0 when it may guess.
qint64 throttleWait(Db &db, const ThrottleRule &rule, const QString &key, qint64 now);

struct ThrottleCount {
    qint64 pause = 0;  // seconds of the pause this wrong guess started, 0 when none
    int remaining = 0; // tries left before the pause
};
// Counts one wrong guess of the key.
ThrottleCount throttleFail(Db &db, const ThrottleRule &rule, const QString &key, qint64 now);
// Forgets the key's wrong guesses (a right one).
void throttleClear(Db &db, const ThrottleRule &rule, const QString &key);
