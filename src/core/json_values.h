#pragma once
// Small pieces of the JSON that goes to and comes from the back office.
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

// A column's value: the text, or null when there is none.
QJsonValue orNull(const std::optional<QString> &text);

// The one object a procedure answers with: the answer itself, or the first element when it is an array;
// an empty object when it holds none.
QJsonObject rpcRow(const QJsonValue &answer);

// The same for a call that cannot go on without it: anything else (a proxy's page, a cut-off or empty body,
// null) throws UnexpectedAnswer, so nothing is taken from it and the call may be tried again.
QJsonObject requireRpcRow(const QJsonValue &answer);
