#pragma once
// Users, sessions and tokens: HS256 access tokens naming user, tenant and session, and refresh tokens that
// rotate on every use. Every method works on the calling thread's connection, inside its transaction when
// it has one; a method that writes is called inside a write transaction.
#include "calls.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

class Connections;
class Db;

class Auth {
public:
    Auth(Connections &connections, QByteArray secret, QString publicToken, int accessSeconds,
         int passwordRounds);
    // Records the rounds with a new database, and refuses a database whose passwords were hashed with other
    // rounds (no password in it could be checked).
    void keepPasswordRounds();

    // The HS256 secret in dir (jwt.secret, 0600), made on first use.
    static QByteArray loadSecret(const QString &dir);

    bool isPublicToken(const QString &bearer) const;
    // The caller of a valid access token; 401 with a "JWT" message otherwise. allowExpired accepts a
    // well-signed token past its time (for sign-out).
    Caller verify(const QString &bearer, bool allowExpired = false);

    // A new session for the user: the token answer (access_token, refresh_token, expires_in, expires_at, ...).
    QJsonObject startSession(const QString &userId);
    // Rotates a refresh token; 400 with an error body when it is unknown, used or its session ended. A used
    // one ends its session (the refusal is committed).
    QJsonObject refresh(const QString &refreshToken);
    void endSession(const QString &sessionId);
    // Every access token issued until now counts as expired.
    void expireIssuedTokens();

    QString createUser(const QString &tenantId, const QString &email, const QString &password, bool confirmed,
                       const QString &role);
    struct User {
        QString id, tenantId, email, role;
        bool confirmed = false;
    };
    std::optional<User> userByEmail(const QString &email);
    bool checkPassword(const QString &userId, const QString &password);

private:
    QJsonObject tokensFor(const QString &sessionId);
    qint64 generation();
    Db &db();

    Connections &_connections;
    QByteArray _secret;
    QString _publicToken;
    int _accessSeconds;
    int _passwordRounds;
};
