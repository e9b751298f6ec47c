#pragma once
// Errors a handler throws; the router turns them into the status and JSON body the client reads.
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <exception>

struct HttpError : std::exception {
    HttpError(int status, QJsonObject body) : status(status), body(std::move(body)) {}
    const char *what() const noexcept override { return "http error"; }

    int status;
    QJsonObject body;
    // The refusal keeps what the handler wrote before it (for example a counted wrong password).
    bool commit = false;
};

inline HttpError committed(HttpError e)
{
    e.commit = true;
    return e;
}

// A database-style error body: {"code","message","details","hint"}.
inline HttpError pgError(int status, const QString &code, const QString &message,
                         const QJsonValue &details = QJsonValue::Null, const QJsonValue &hint = QJsonValue::Null)
{
    return HttpError(status, QJsonObject{{"code", code}, {"message", message}, {"details", details}, {"hint", hint}});
}

// A token-service style error body: {"error","error_description"}.
inline HttpError authError(int status, const QString &error, const QString &description)
{
    return HttpError(status, QJsonObject{{"error", error}, {"error_description", description}});
}

inline HttpError jwtError(const QString &message)
{
    return pgError(401, QStringLiteral("PGRST301"), message);
}
