#pragma once
#include <QByteArray>
#include <QJsonValue>
#include <QStringList>
#include <optional>

// JSON text of any value, scalars and null included (QJsonDocument alone holds only objects and arrays).
QByteArray jsonText(const QJsonValue &value);
// The value of a JSON text, or none when it is not valid JSON.
std::optional<QJsonValue> parseJsonText(const QByteArray &text);
// The member names of one object of a JSON text, in the order the text writes them (Qt's JSON object
// sorts them). The object is the one reached from the text's top value through the member names of
// `path`; an array on the way stands for its first element, as a procedure's one-row answer does. Empty
// when the text is not JSON or holds no object there.
QStringList orderedKeys(const QByteArray &text, const QStringList &path = {});
