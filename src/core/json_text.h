#pragma once
#include <QByteArray>
#include <QJsonValue>
#include <optional>

// JSON text of any value, scalars and null included (QJsonDocument alone holds only objects and arrays).
QByteArray jsonText(const QJsonValue &value);
// The value of a JSON text, or none when it is not valid JSON.
std::optional<QJsonValue> parseJsonText(const QByteArray &text);
