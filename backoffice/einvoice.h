#pragma once
// The simulated tax authority's side of the back office: which branches are linked for e-invoicing.
#include <QJsonObject>
#include <QString>
#include <optional>

class Db;
struct CallContext;

// True when the branch has been linked (onboarded) with the authority.
bool branchOnboarded(Db &db, const QString &tenant, const std::optional<QString> &branch);
// The branch's e-invoicing map as the catalogue sync gives it: status, supports_b2b, pending.
QJsonObject einvoiceState(Db &db, const QString &tenant, const std::optional<QString> &branch);
// The QR text of an issued document (invoiced_at, total and tax_amount of `doc`; the authority's stamp
// stands in as a sixth field).
QString issuedQr(const QJsonObject &seller, const QJsonObject &doc, const QString &stamp);
// zatca-einvoice "issue" of kind "credit": the credit note of a return, by its id.
QJsonValue issueCreditNote(CallContext &ctx, const QJsonObject &p);
