/*
 * Issues and checks sign-in tokens, with all state that changes kept in the database. Starting a
 * session inserts a row and hands out a signed access token plus a random refresh token;
 * refreshing swaps that token for a new pair under the same session. Verification checks the
 * signature first, then expiry, and last the session row, so revoking a session cuts off access
 * tokens that have not expired yet. Two values in the meta table apply to the whole database: the
 * password hashing rounds, settled before passwords are checked, and a token generation that can
 * expire earlier access tokens together.
 */
#include "auth.h"

#include "connections.h"
#include "crypto.h"
#include "db.h"
#include "errors.h"
#include "options.h"
#include "table_store.h"
#include "schema.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <stdexcept>
#include <sys/stat.h>

namespace {

// Email is unique across all tenants, not within one, which is why userByEmail needs no tenant to
// find a single user. The sessions and refresh_tokens rows start with revoked and used at 0, so
// the inserts below leave those columns out.
const SchemaRegistration authSchema{R"(
CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT);
CREATE TABLE IF NOT EXISTS tenants (
  id TEXT PRIMARY KEY, name TEXT NOT NULL, account_number TEXT NOT NULL UNIQUE, admin_pin_hash TEXT,
  onboarded INTEGER NOT NULL DEFAULT 1, created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS users (
  id TEXT PRIMARY KEY, tenant_id TEXT NOT NULL REFERENCES tenants(id), email TEXT NOT NULL UNIQUE,
  password_salt TEXT NOT NULL, password_hash TEXT NOT NULL, confirmed INTEGER NOT NULL, role TEXT NOT NULL,
  created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS sessions (
  id TEXT PRIMARY KEY, user_id TEXT NOT NULL REFERENCES users(id), revoked INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS refresh_tokens (
  token_hash TEXT PRIMARY KEY, session_id TEXT NOT NULL REFERENCES sessions(id), used INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL);
)"};

// The salt goes in as its text characters, not as decoded bytes, so createUser and checkPassword
// must both pass the stored string unchanged. The derived 32 bytes become 64 lowercase hex
// characters.
QString passwordHash(const QString &password, const QString &salt, int rounds)
{
    return QString::fromLatin1(crypto::pbkdf2Sha256(password.toUtf8(), salt.toLatin1(), rounds).toHex());
}

// A fast unsalted digest is enough here, because the input is a 32-character random token (192
// bits) and not a chosen password. It also has to give the same result each time, since refresh
// finds the row by this hash.
QString tokenHash(const QString &token)
{
    return QString::fromLatin1(crypto::sha256(token.toUtf8()).toHex());
}

} // namespace

Auth::Auth(Connections &connections, QByteArray secret, QString publicToken, int accessSeconds, int passwordRounds)
    : _connections(connections), _secret(std::move(secret)), _publicToken(std::move(publicToken)), _accessSeconds(accessSeconds),
      _passwordRounds(passwordRounds)
{
}

// Without a stored value, an empty users table records the configured rounds, so the comparison
// below passes. If users exist, the default is recorded, and a start with another number is
// refused.
void Auth::keepPasswordRounds()
{
    // Read as text because the meta value column is TEXT; the insert below writes the number as a
    // string too.
    const auto r = db().one(QStringLiteral("SELECT value FROM meta WHERE key = 'password_rounds'"));
    qint64 stored = 0;
    if (r) {
        stored = sqlText((*r)[0]).toLongLong();
    } else {
        // A database from before the rounds were recorded was hashed with the default.
        stored = db().one(QStringLiteral("SELECT 1 FROM users LIMIT 1")) ? kDefaultPasswordRounds : _passwordRounds;
        db().execute(QStringLiteral("INSERT INTO meta (key, value) VALUES ('password_rounds', ?)"), {QString::number(stored)});
    }
    if (stored != _passwordRounds)
        throw std::runtime_error("the database's passwords are hashed with " + std::to_string(stored) +
                                 " rounds: start it with --password-rounds " + std::to_string(stored));
}

// The file holds the secret as Base64 text, and the 32-byte minimum applies to the decoded bytes.
// Access tokens are signed with this secret, so replacing the file makes each earlier one fail the
// signature check in verify.
QByteArray Auth::loadSecret(const QString &dir)
{
    const QString path = QDir(dir).absoluteFilePath(QStringLiteral("jwt.secret"));
    QFile f(path);
    if (f.exists()) {
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read jwt.secret");
        const QByteArray s = QByteArray::fromBase64(f.readAll().trimmed());
        if (s.size() >= 32)
            return s;
    }
    const QByteArray s = crypto::randomBytes(32);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write jwt.secret");
    ::chmod(QFile::encodeName(path).constData(), 0600);
    // Written only after the chmod, so that the secret does not enter the file while it still has
    // its default mode.
    f.write(s.toBase64());
    return s;
}

bool Auth::isPublicToken(const QString &bearer) const
{
    return crypto::constantTimeEqual(bearer.toUtf8(), _publicToken.toUtf8());
}

Db &Auth::db()
{
    return _connections.local();
}

// A database without the row counts as generation 0, so nothing has to be inserted before the
// first token is issued.
qint64 Auth::generation()
{
    auto r = db().one(QStringLiteral("SELECT value FROM meta WHERE key = 'token_generation'"));
    return r ? sqlInt((*r)[0]) : 0;
}

// Tokens carry the generation they were issued under, and verify treats a lower one as expired.
// With no row yet this stores 1, so tokens with gen 0 expire while those issued afterwards carry 1
// and pass. Sessions and refresh tokens are untouched, so a client can still refresh. The read and
// the write belong in one write transaction, or two callers could store the same number.
void Auth::expireIssuedTokens()
{
    db().execute(QStringLiteral("INSERT INTO meta (key, value) VALUES ('token_generation', ?) "
                               "ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
                {QString::number(generation() + 1)});
}

// The order matters: no claim is read before the signature has been checked over the exact
// received text. Even with allowExpired the session must still exist and not be revoked.
Caller Auth::verify(const QString &bearer, bool allowExpired)
{
    const QList<QByteArray> parts = bearer.toLatin1().split('.');
    if (parts.size() != 3)
        throw jwtError(QStringLiteral("JWT invalid: not a token"));
    bool ok = false;
    // Text that is not a JSON object gives an empty object here, so the missing alg is refused by
    // the same test.
    const QJsonObject header = QJsonDocument::fromJson(crypto::fromBase64Url(parts[0], &ok)).object();
    if (!ok || header.value(QLatin1String("alg")).toString() != QLatin1String("HS256"))
        throw jwtError(QStringLiteral("JWT invalid: unsupported algorithm"));
    bool sigOk = false;
    const QByteArray sig = crypto::fromBase64Url(parts[2], &sigOk);
    if (!sigOk || !crypto::constantTimeEqual(sig, crypto::hmacSha256(_secret, parts[0] + '.' + parts[1])))
        throw jwtError(QStringLiteral("JWT invalid: bad signature"));
    const QJsonObject claims = QJsonDocument::fromJson(crypto::fromBase64Url(parts[1], &ok)).object();
    if (!ok)
        throw jwtError(QStringLiteral("JWT invalid: bad payload"));
    // A missing exp reads as 0 and therefore counts as expired. The bound is inclusive: a token
    // with exp 4600 is already refused at second 4600.
    const qint64 exp = claims.value(QLatin1String("exp")).toInteger();
    const bool expired = exp <= QDateTime::currentSecsSinceEpoch() || claims.value(QLatin1String("gen")).toInteger() < generation();
    if (expired && !allowExpired)
        throw jwtError(QStringLiteral("JWT expired"));
    // Both sid and sub must match one joined row, so a session cannot be paired with another user.
    // Tenant, email and role in the result come from this row and not from the claims, so a
    // changed role takes effect without a new token.
    const auto row = db().one(QStringLiteral("SELECT u.id, u.tenant_id, u.email, u.role, s.revoked FROM sessions s "
                                            "JOIN users u ON u.id = s.user_id WHERE s.id = ? AND u.id = ?"),
                             {claims.value(QLatin1String("sid")).toString(), claims.value(QLatin1String("sub")).toString()});
    if (!row || sqlInt((*row)[4]) != 0)
        throw jwtError(QStringLiteral("JWT invalid: session ended"));
    return Caller{sqlText((*row)[0]), sqlText((*row)[1]), claims.value(QLatin1String("sid")).toString(),
                  sqlText((*row)[2]), sqlText((*row)[3])};
}

// Called for a new session and for each refresh. It does not look at revoked, so refresh has to
// test that before calling.
QJsonObject Auth::tokensFor(const QString &sessionId)
{
    const auto row = db().one(QStringLiteral("SELECT u.id, u.tenant_id, u.email FROM sessions s JOIN users u ON u.id = s.user_id "
                                            "WHERE s.id = ?"),
                             {sessionId});
    if (!row)
        throw std::logic_error("no session");
    const qint64 iat = QDateTime::currentSecsSinceEpoch();
    // With 3600 access seconds, a token issued at 1000 carries exp 4600. The same value goes out
    // as expires_at, and expires_in holds the 3600.
    const qint64 exp = iat + _accessSeconds;
    const QJsonObject claims{{"sub", sqlText((*row)[0])}, {"tenant_id", sqlText((*row)[1])}, {"sid", sessionId},
                             {"email", sqlText((*row)[2])}, {"role", "authenticated"}, {"iat", iat},
                             {"exp", exp}, {"gen", generation()}};
    const QByteArray head = crypto::base64Url(R"({"alg":"HS256","typ":"JWT"})");
    const QByteArray body = crypto::base64Url(QJsonDocument(claims).toJson(QJsonDocument::Compact));
    // The signature covers the encoded text, not the JSON, so verify can recompute it from the
    // received parts without serialising anything again.
    const QByteArray jwt = head + '.' + body + '.' + crypto::base64Url(crypto::hmacSha256(_secret, head + '.' + body));
    const QString refresh = crypto::randomToken(32);
    // Only the hash is stored; the refresh token itself appears just in the answer and cannot be
    // read back later.
    db().execute(QStringLiteral("INSERT INTO refresh_tokens (token_hash, session_id, created_at) VALUES (?, ?, ?)"),
                {tokenHash(refresh), sessionId, tables::now()});
    return QJsonObject{{"access_token", QString::fromLatin1(jwt)},
                       {"token_type", "bearer"},
                       {"expires_in", _accessSeconds},
                       {"expires_at", exp},
                       {"refresh_token", refresh},
                       {"user", QJsonObject{{"id", sqlText((*row)[0])}, {"email", sqlText((*row)[2])}}}};
}

// The session row has to be inserted first, because tokensFor reads the user through it and throws
// when it finds none.
QJsonObject Auth::startSession(const QString &userId)
{
    const QString sid = crypto::uuidV4();
    db().execute(QStringLiteral("INSERT INTO sessions (id, user_id, created_at) VALUES (?, ?, ?)"), {sid, userId, tables::now()});
    return tokensFor(sid);
}

// Reading the used flag and setting it must happen in one write transaction, otherwise two
// requests with the same token could both find 0 and both get a new pair.
QJsonObject Auth::refresh(const QString &refreshToken)
{
    if (refreshToken.isEmpty())
        throw authError(400, "invalid_request", "refresh_token required");
    const auto row = db().one(QStringLiteral("SELECT r.session_id, r.used, s.revoked FROM refresh_tokens r "
                                            "JOIN sessions s ON s.id = r.session_id WHERE r.token_hash = ?"),
                             {tokenHash(refreshToken)});
    if (!row)
        throw authError(400, "invalid_grant", "Invalid Refresh Token: Refresh Token Not Found");
    // Tested before the used flag because endSession marks the session's tokens as used as well;
    // in the other order a signed-out client would be told its token was already used.
    if (sqlInt((*row)[2]) != 0)
        throw authError(400, "invalid_grant", "Invalid Refresh Token: Session Ended");
    if (sqlInt((*row)[1]) != 0) {
        // A rotated token used again means it was copied: whoever holds the newer one may be the thief, so
        // the whole session ends, its newest tokens with it.
        endSession(sqlText((*row)[0]));
        // Marked as committed so that the writes of endSession are kept although the call is
        // refused. If they were rolled back, the session would stay alive.
        throw committed(authError(400, "invalid_grant", "Invalid Refresh Token: Already Used"));
    }
    db().execute(QStringLiteral("UPDATE refresh_tokens SET used = 1 WHERE token_hash = ?"), {tokenHash(refreshToken)});
    return tokensFor(sqlText((*row)[0]));
}

// The revoked flag alone makes both verify and refresh refuse the session. Running this again on
// an ended session changes nothing.
void Auth::endSession(const QString &sessionId)
{
    db().execute(QStringLiteral("UPDATE sessions SET revoked = 1 WHERE id = ?"), {sessionId});
    db().execute(QStringLiteral("UPDATE refresh_tokens SET used = 1 WHERE session_id = ?"), {sessionId});
}

QString Auth::createUser(const QString &tenantId, const QString &email, const QString &password, bool confirmed,
                         const QString &role)
{
    const QString id = crypto::uuidV4();
    const QString salt = crypto::randomToken(24);
    db().execute(QStringLiteral("INSERT INTO users (id, tenant_id, email, password_salt, password_hash, confirmed, role, created_at) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                {id, tenantId, email.trimmed().toLower(), salt, passwordHash(password, salt, _passwordRounds), qint64(confirmed ? 1 : 0),
                 role, tables::now()});
    return id;
}

std::optional<Auth::User> Auth::userByEmail(const QString &email)
{
    const auto r = db().one(QStringLiteral("SELECT id, tenant_id, email, role, confirmed FROM users WHERE email = ?"),
                           {email.trimmed().toLower()});
    if (!r)
        return std::nullopt;
    return User{sqlText((*r)[0]), sqlText((*r)[1]), sqlText((*r)[2]), sqlText((*r)[3]), sqlInt((*r)[4]) != 0};
}

// Recomputes the hash with the configured rounds, which keepPasswordRounds has matched to the
// database. The confirmed flag is not considered here; userByEmail returns it for the caller to
// judge.
bool Auth::checkPassword(const QString &userId, const QString &password)
{
    const auto r = db().one(QStringLiteral("SELECT password_salt, password_hash FROM users WHERE id = ?"), {userId});
    if (!r)
        return false;
    return crypto::constantTimeEqual(passwordHash(password, sqlText((*r)[0]), _passwordRounds).toLatin1(), sqlText((*r)[1]).toLatin1());
}
