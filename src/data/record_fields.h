#pragma once
// Readers shared by the records, on top of the lenient readers of core/api.h, and the writer of an
// optional text field.
#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <optional>

// The value written as text; a missing or null value reads as "null" (an id is never empty).
QString textOf(const QJsonValue &v);

// What an optional text field writes: the text trimmed, or null when nothing is left.
QJsonValue textOrNull(const QString &text);

// True when the value is there: neither missing nor null.
bool hasValue(const QJsonValue &v);
// The number of a value that is there; none when it is missing or null.
std::optional<double> numberOrNone(const QJsonValue &v);

// True when the value is missing, null, or text that is empty after trimming.
bool isBlank(const std::optional<QString> &text);

// The instant of an ISO-8601 text (with or without a zone, milliseconds or microseconds); none when the
// value is missing or does not parse.
std::optional<QDateTime> instantOf(const QJsonValue &v);
