/*
 * Converts between JSON values and what the callers hold, with both row readers sharing one
 * unwrapping step and differing only in what they do when it finds no object.
 */
#include "core/json_values.h"

#include "core/api.h"

#include <QJsonArray>

namespace {

std::optional<QJsonObject> firstObject(const QJsonValue &answer)
{
    const QJsonArray rows = answer.toArray();
    // An empty array becomes null here, so it yields none just as a scalar does.
    const QJsonValue first = !answer.isArray() ? answer : rows.isEmpty() ? QJsonValue() : rows.first();
    if (!first.isObject())
        return std::nullopt;
    return first.toObject();
}

} // namespace

QJsonValue orNull(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

QJsonObject rpcRow(const QJsonValue &answer)
{
    return firstObject(answer).value_or(QJsonObject());
}

QJsonObject requireRpcRow(const QJsonValue &answer)
{
    if (const auto row = firstObject(answer))
        return *row;
    throw UnexpectedAnswer();
}
