#include "data/account.h"

#include "core/api.h"

QString Account::name() const
{
    return toS(json.value(QLatin1String("name"))).value_or(QString());
}

std::optional<QString> Account::tenantId() const
{
    return toS(json.value(QLatin1String("tenant_id")));
}

std::optional<QString> Account::role() const
{
    return toS(json.value(QLatin1String("role")));
}

std::optional<QString> Account::email() const
{
    return toS(json.value(QLatin1String("email")));
}

std::optional<QString> Account::accountNumber() const
{
    return toS(json.value(QLatin1String("account_number")));
}
