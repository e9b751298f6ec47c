#pragma once
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

// The one object a procedure answers with: the answer itself, or the first element when it is an array.
inline QJsonObject rpcRow(const QJsonValue &answer)
{
    if (answer.isArray()) {
        const QJsonArray a = answer.toArray();
        return a.isEmpty() || !a.at(0).isObject() ? QJsonObject() : a.at(0).toObject();
    }
    return answer.isObject() ? answer.toObject() : QJsonObject();
}
