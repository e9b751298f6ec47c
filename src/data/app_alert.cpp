#include "data/app_alert.h"

#include "core/api.h"

namespace {
QString textOr(const QJsonObject &j, const char *key, const QString &fallback)
{
    return toS(j.value(QLatin1String(key))).value_or(fallback);
}
} // namespace

QString AppAlert::type() const { return textOr(json, "type", QString()); }
QString AppAlert::title() const { return textOr(json, "title", QString()); }
QString AppAlert::body() const { return textOr(json, "body", QString()); }
QString AppAlert::severity() const { return textOr(json, "severity", QStringLiteral("info")); }
std::optional<QString> AppAlert::key() const { return toS(json.value(QLatin1String("key"))); }
std::optional<QString> AppAlert::route() const { return toS(json.value(QLatin1String("route"))); }

int AppAlert::rank() const
{
    const QString s = severity();
    if (s == QLatin1String("critical"))
        return 3;
    if (s == QLatin1String("warning"))
        return 2;
    return 1;
}
