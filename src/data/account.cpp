/*
 * Each call reads the held JSON afresh, so nothing is cached. Where textOrNone gives none, name()
 * returns an empty string and the other getters pass the none on.
 */
#include "data/account.h"

#include "core/api.h"

using namespace Qt::StringLiterals;

QString Account::name() const
{
    return textOrNone(json.value(u"name"_s)).value_or(QString());
}

std::optional<QString> Account::tenantId() const
{
    return textOrNone(json.value(u"tenant_id"_s));
}

std::optional<QString> Account::role() const
{
    return textOrNone(json.value(u"role"_s));
}

std::optional<QString> Account::email() const
{
    return textOrNone(json.value(u"email"_s));
}

std::optional<QString> Account::accountNumber() const
{
    return textOrNone(json.value(u"account_number"_s));
}
