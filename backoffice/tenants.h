#pragma once
// Making a tenant: its account, its owner's sign-in, and optionally its settings, admin PIN and employees.
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <optional>

class Db;
class Auth;

struct NewTenant {
    QString name;
    QString email;
    QString password;
    bool confirmed = true;
    bool onboarded = true;   // also makes the settings row
    QString role = QStringLiteral("owner"); // the signing-in user's role in the tenant
    std::optional<QString> adminPin; // four digits
    std::optional<QString> adminPinHash; // its hash, when worked out already
    // Each {name, role, pin, permissions?, branch_id?}: an employee profile and its PIN.
    QJsonArray employees;
};

struct TenantCreated {
    QString tenantId;
    QString userId;
    QString accountNumber;
    QJsonArray employees; // the profiles as stored
};

TenantCreated createTenant(Db &db, Auth &auth, const NewTenant &t);

// Sets an employee's PIN (stored as the client's PIN hash).
void setEmployeePin(Db &db, const QString &tenantId, const QString &employeeId, const QString &pinHash);
bool isPinHash(const QString &h);
