#pragma once
// The simulated tax authority's side of the back office: which branches are linked for e-invoicing.
#include <QJsonObject>
#include <QString>
#include <optional>

class Db;

// True when the branch has been linked (onboarded) with the authority.
bool branchOnboarded(Db &db, const QString &tenant, const std::optional<QString> &branch);
// The branch's e-invoicing map as the catalogue sync gives it: status, supports_b2b, pending.
QJsonObject einvoiceState(Db &db, const QString &tenant, const std::optional<QString> &branch);
