#pragma once
#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QStringList>
#include <optional>
#include <utility>

// JSON text of any value, scalars and null included (QJsonDocument alone holds only objects and arrays).
QByteArray jsonText(const QJsonValue &value);
// The value of a JSON text, or none when it is not valid JSON.
std::optional<QJsonValue> parseJsonText(const QByteArray &text);
// The member names of one object of a JSON text, in the order the text writes them (Qt's JSON object
// sorts them). The object is the one reached from the text's top value through the member names of
// `path`; an array on the way stands for its first element, as a procedure's one-row answer does. Empty
// when the text is not JSON or holds no object there.
QStringList orderedKeys(const QByteArray &text, const QStringList &path = {});
// A large document read part by part instead of as one parsed tree: the members of the object that is
// a JSON text's top value, in the order written, each with its value's text; the element texts of an
// array that is the top value. Only the frame is checked (braces, names, colons, commas, nothing after
// the end): each part is the caller's to parse, and the whole is valid JSON when every part is. None
// when the frame is not one. The parts point into `text` without copying it, so they are read while it
// lives.
std::optional<QList<std::pair<QString, QByteArray>>> topMembers(const QByteArray &text);
std::optional<QList<QByteArray>> topElements(const QByteArray &text);
// The other way: the array whose elements are these JSON texts, written in one allocation.
QByteArray arrayText(const QList<QByteArray> &elements);
