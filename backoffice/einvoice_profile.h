#pragma once
// A branch's seller profile for e-invoicing (legal name, VAT and registration numbers, national address,
// invoice types), saved by zatca_save_profile and used when the branch is linked.
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

class Db;

// The ten profile keys, in the order the client shows them; invoice_types comes with them.
const QStringList &profileKeys();

std::optional<QJsonObject> branchProfile(Db &db, const QString &tenant, const QString &branch);
void saveBranchProfile(Db &db, const QString &tenant, const QString &branch, const QJsonObject &profile);
// The seller printed in the QR of the branch's invoices and credit notes: name and VAT number of the
// branch's saved e-invoicing profile (what the authority knows it by), else of the business settings.
// {business_name, vat_number}.
QJsonObject documentSeller(Db &db, const QString &tenant, const std::optional<QString> &branch);
// The first thing wrong with a profile, in Arabic; none when it can be sent to the authority.
std::optional<QString> profileProblem(const QJsonObject &profile);

// The last refusal of linking the branch, kept until a link succeeds.
std::optional<QString> lastOnboardError(Db &db, const QString &tenant, const QString &branch);
void setOnboardError(Db &db, const QString &tenant, const QString &branch, const std::optional<QString> &error);
