#pragma once
// The e-invoicing screen's actions of the server function zatca-einvoice, against the simulated
// authority: the branch's saved profile ("status"), linking with a one-time code ("onboard") and the
// compliance self-test ("selftest").
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

class Db;
struct CallContext;

QJsonValue einvoiceStatusAction(CallContext &ctx, const QJsonObject &p);
QJsonValue einvoiceOnboardAction(CallContext &ctx, const QJsonObject &p);
QJsonValue einvoiceSelftestAction(CallContext &ctx, const QJsonObject &p);

// A linked branch: its environment and when the link was made; none when it is not linked.
struct EinvoiceLink {
    QString environment;
    QString linkedAt;
    QString certExpiresAt;
};
std::optional<EinvoiceLink> branchLink(Db &db, const QString &tenant, const QString &branch);
