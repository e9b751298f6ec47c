/*
 * Remembers the answers of calls so that a repeated request can be answered from the table. The
 * caller takes the id from the parameters, asks for a first reply, and only when there is none
 * runs the call and stores its answer. Lookup and storing have to share one write transaction with
 * the call.
 */
#include "call_replies.h"

#include "db.h"
#include "errors.h"
#include "schema.h"
#include "table_store.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

const SchemaRegistration replySchema{R"(
CREATE TABLE IF NOT EXISTS call_replies (
  tenant_id TEXT NOT NULL, call TEXT NOT NULL, request_id TEXT NOT NULL, answer TEXT NOT NULL, created_at TEXT NOT NULL,
  PRIMARY KEY (tenant_id, call, request_id));
)"};

constexpr qsizetype kMaxRequestId = 64;

} // namespace

// The limit counts UTF-16 units of the untrimmed text, and the id is returned untrimmed, so "a"
// and " a" are different requests.
std::optional<QString> requestIdOf(const QJsonObject &params)
{
    const QJsonValue v = params.value(QLatin1String("p_request"));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString() || v.toString().trimmed().isEmpty() || v.toString().size() > kMaxRequestId)
        throw pgError(400, "22023", "p_request must be a text of 1 to 64 characters");
    return v.toString();
}

std::optional<QJsonValue> firstReply(Db &db, const QString &tenant, const QString &call, const QString &requestId)
{
    const auto row = db.one(QStringLiteral("SELECT answer FROM call_replies WHERE tenant_id = ? AND call = ? AND request_id = ?"),
                            {tenant, call, requestId});
    if (!row)
        return std::nullopt;
    // Wrapped in an array so that a bare value (null, a number) survives the round trip.
    return QJsonDocument::fromJson(sqlText((*row)[0]).toUtf8()).array().at(0);
}

// A plain insert: a second answer for the same tenant, call and id violates the primary key
// instead of replacing the first. The answer null is stored as [null] and 5 as [5].
void keepReply(Db &db, const QString &tenant, const QString &call, const QString &requestId, const QJsonValue &answer)
{
    db.execute(QStringLiteral("INSERT INTO call_replies (tenant_id, call, request_id, answer, created_at) VALUES (?, ?, ?, ?, ?)"),
               {tenant, call, requestId, QString::fromUtf8(QJsonDocument(QJsonArray{answer}).toJson(QJsonDocument::Compact)),
                tables::now()});
}
