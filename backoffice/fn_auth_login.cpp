// Sign-in with e-mail and password (server function auth-login, reached with the public token).
// Wrong passwords are counted per e-mail and device: a few tries, then a pause.
#include "auth.h"
#include "calls.h"
#include "db.h"
#include "errors.h"
#include "schema.h"

#include <QDateTime>

namespace {

constexpr int kTries = 5;
constexpr qint64 kPauseSeconds = 900;

const SchemaRegistration loginAttempts{R"(
CREATE TABLE IF NOT EXISTS login_attempts (
  email TEXT NOT NULL, device TEXT NOT NULL, failures INTEGER NOT NULL DEFAULT 0,
  locked_until INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (email, device));
)"};

HttpError tooMany(qint64 seconds)
{
    return HttpError(429, QJsonObject{{"error", QStringLiteral("محاولات كثيرة — حاول بعد %1 دقيقة").arg((seconds + 59) / 60)},
                                      {"retry_after", seconds}});
}

const FunctionRegistration authLogin{"auth-login", [](CallContext &ctx, const QJsonObject &p) -> QJsonValue {
    const QString email = textParam(p, "email").trimmed().toLower();
    const QString password = textParam(p, "password");
    if (email.isEmpty() || password.isEmpty())
        throw HttpError(400, QJsonObject{{"code", "invalid_request"}, {"error", "email and password are required"}});
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const auto tries = ctx.db.one(QStringLiteral("SELECT failures, locked_until FROM login_attempts WHERE email = ? AND device = ?"),
                                  {email, ctx.deviceId});
    if (tries && sqlInt((*tries)[1]) > now)
        throw tooMany(sqlInt((*tries)[1]) - now);

    const auto user = ctx.auth.userByEmail(email);
    const bool good = user && ctx.auth.checkPassword(user->id, password);
    if (!good) {
        const qint64 failures = (tries ? sqlInt((*tries)[0]) : 0) + 1;
        const bool pause = failures >= kTries;
        ctx.db.execute(QStringLiteral("INSERT INTO login_attempts (email, device, failures, locked_until) VALUES (?, ?, ?, ?) "
                                      "ON CONFLICT(email, device) DO UPDATE SET failures = excluded.failures, "
                                      "locked_until = excluded.locked_until"),
                       {email, ctx.deviceId, pause ? qint64(0) : failures, pause ? now + kPauseSeconds : qint64(0)});
        if (pause)
            throw committed(tooMany(kPauseSeconds));
        throw committed(HttpError(400, QJsonObject{{"code", "invalid"}, {"error", "Invalid login credentials"},
                                                   {"remaining", kTries - failures}}));
    }
    if (!user->confirmed)
        throw HttpError(403, QJsonObject{{"code", "unconfirmed"}, {"error", "Email not confirmed"}});
    ctx.db.execute(QStringLiteral("DELETE FROM login_attempts WHERE email = ? AND device = ?"), {email, ctx.deviceId});
    return ctx.auth.startSession(user->id);
}, Access::Public};

} // namespace
