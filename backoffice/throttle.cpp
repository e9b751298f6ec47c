/*
 * Keeps one row per scope and key with a failure count and the end of a pause. Callers ask
 * throttleWait before checking a guess, then report the result through throttleFail or
 * throttleClear.
 */
#include "throttle.h"

#include "db.h"
#include "schema.h"

namespace {

const SchemaRegistration throttleSchema{R"(
CREATE TABLE IF NOT EXISTS guess_counts (
  scope TEXT NOT NULL, key TEXT NOT NULL, failures INTEGER NOT NULL DEFAULT 0,
  locked_until INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (scope, key));
)"};

} // namespace

qint64 throttleWait(Db &db, const ThrottleRule &rule, const QString &key, qint64 now)
{
    const auto row = db.one(QStringLiteral("SELECT locked_until FROM guess_counts WHERE scope = ? AND key = ?"), {rule.scope, key});
    const qint64 until = row ? sqlInt((*row)[0]) : 0;
    // now is in seconds, like pauseSeconds. The pause is over at the very second it ends.
    return until > now ? until - now : 0;
}

ThrottleCount throttleFail(Db &db, const ThrottleRule &rule, const QString &key, qint64 now)
{
    const auto row = db.one(QStringLiteral("SELECT failures FROM guess_counts WHERE scope = ? AND key = ?"), {rule.scope, key});
    const qint64 failures = (row ? sqlInt((*row)[0]) : 0) + 1;
    const bool pause = failures >= rule.tries;
    // With tries 3, the first two failures store 1 and 2; the third stores 0 and sets the pause,
    // so counting starts afresh afterwards. A failure below the limit writes locked_until as 0,
    // which is why throttleWait must come first.
    db.execute(QStringLiteral("INSERT INTO guess_counts (scope, key, failures, locked_until) VALUES (?, ?, ?, ?) "
                              "ON CONFLICT(scope, key) DO UPDATE SET failures = excluded.failures, "
                              "locked_until = excluded.locked_until"),
               {rule.scope, key, pause ? qint64(0) : failures, pause ? now + rule.pauseSeconds : qint64(0)});
    ThrottleCount c;
    c.pause = pause ? rule.pauseSeconds : 0;
    c.remaining = pause ? 0 : int(rule.tries - failures);
    return c;
}

void throttleClear(Db &db, const ThrottleRule &rule, const QString &key)
{
    db.execute(QStringLiteral("DELETE FROM guess_counts WHERE scope = ? AND key = ?"), {rule.scope, key});
}
