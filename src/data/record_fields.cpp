/*
 * Settles what absent JSON values and blank texts become for the records: the word null, none, or
 * a JSON null when written.
 */
#include "data/record_fields.h"

#include "core/api.h"

using namespace Qt::StringLiterals;

QString textOf(const QJsonValue &v)
{
    // Records without an id therefore all read the same one, the word null.
    return textOrNone(v).value_or(u"null"_s);
}

QJsonValue textOrNull(const QString &text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(t);
}

bool hasValue(const QJsonValue &v)
{
    // QJsonObject::value gives undefined for a missing key and null for a stored null, so both are
    // tested.
    return !v.isUndefined() && !v.isNull();
}

std::optional<double> numberOrNone(const QJsonValue &v)
{
    return hasValue(v) ? std::optional<double>(numberOf(v)) : std::nullopt;
}

bool isBlank(const std::optional<QString> &text)
{
    return !text || text->trimmed().isEmpty();
}

std::optional<QDateTime> instantOf(const QJsonValue &v)
{
    const std::optional<QString> text = textOrNone(v);
    if (!text)
        return std::nullopt;
    const QDateTime t = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!t.isValid())
        return std::nullopt;
    return t;
}
