/*
 * Reads an alert's fields from its JSON on each call; a missing text becomes a fallback or stays
 * none, depending on the getter.
 */
#include "data/app_alert.h"

#include "core/api.h"

using namespace Qt::StringLiterals;

namespace {
QString textOr(const QJsonObject &j, const char *key, const QString &fallback)
{
    return textOrNone(j.value(QLatin1String(key))).value_or(fallback);
}
} // namespace

QString AppAlert::type() const { return textOr(json, "type", QString()); }
QString AppAlert::title() const { return textOr(json, "title", QString()); }
QString AppAlert::body() const { return textOr(json, "body", QString()); }
QString AppAlert::severity() const { return textOr(json, "severity", u"info"_s); }
std::optional<QString> AppAlert::key() const { return textOrNone(json.value(u"key"_s)); }
std::optional<QString> AppAlert::route() const { return textOrNone(json.value(u"route"_s)); }

int AppAlert::rank() const
{
    // The match is exact, so "Critical" ranks 1. A missing severity reads as "info" and also ranks
    // 1.
    const QString s = severity();
    if (s == u"critical"_s)
        return 3;
    if (s == u"warning"_s)
        return 2;
    return 1;
}
