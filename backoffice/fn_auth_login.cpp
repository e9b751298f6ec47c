// Sign-in with e-mail and password (server function auth-login, reached with the public token).
// Wrong passwords are counted per e-mail (whatever device the caller names) and per client address: a
// few tries, then a pause that holds for right passwords too.
#include "auth.h"
#include "calls.h"
#include "db.h"
#include "errors.h"
#include "throttle.h"

#include <QDateTime>
#include <algorithm>

namespace {

const ThrottleRule kPerAccount{QStringLiteral("login_email"), 5, 900};
// Several people of one shop may share an address: more tries, the same pause.
const ThrottleRule kPerAddress{QStringLiteral("login_address"), 30, 900};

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
    const qint64 wait = std::max(throttleWait(ctx.db, kPerAccount, email, now), throttleWait(ctx.db, kPerAddress, ctx.clientAddress, now));
    if (wait > 0)
        throw tooMany(wait);

    const auto user = ctx.auth.userByEmail(email);
    const bool good = user && ctx.auth.checkPassword(user->id, password);
    if (!good) {
        const ThrottleCount account = throttleFail(ctx.db, kPerAccount, email, now);
        const ThrottleCount address = throttleFail(ctx.db, kPerAddress, ctx.clientAddress, now);
        if (account.pause > 0 || address.pause > 0)
            throw committed(tooMany(std::max(account.pause, address.pause)));
        throw committed(HttpError(400, QJsonObject{{"code", "invalid"}, {"error", "Invalid login credentials"},
                                                   {"remaining", std::min(account.remaining, address.remaining)}}));
    }
    if (!user->confirmed)
        throw HttpError(403, QJsonObject{{"code", "unconfirmed"}, {"error", "Email not confirmed"}});
    // A right password clears the account's count; the address keeps its own, so one known account
    // cannot buy fresh guesses at others.
    throttleClear(ctx.db, kPerAccount, email);
    return ctx.auth.startSession(user->id);
}, Access::publicToken};

} // namespace
