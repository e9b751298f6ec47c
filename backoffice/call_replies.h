#pragma once
// Write calls sent again after a lost answer. A call that carries a request id (`p_request`, made by the
// client when its sheet or form opened and sent with every try) is answered once: a second call with the
// same id gets the first answer and changes nothing.
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

class Db;

// The request id of the parameters; none when the call carries none. Throws HttpError (400) for a value
// that is not a short text.
std::optional<QString> requestIdOf(const QJsonObject &params);

// The first answer to (tenant, call, request id), when the call already ran with that id.
std::optional<QJsonValue> firstReply(Db &db, const QString &tenant, const QString &call, const QString &requestId);

// Keeps the answer of a call that just ran, inside the call's own transaction.
void keepReply(Db &db, const QString &tenant, const QString &call, const QString &requestId, const QJsonValue &answer);
