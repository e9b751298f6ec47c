#pragma once
#include <QJsonObject>
#include <QString>
#include <optional>

// Roles are the server's employee-profile roles; routes are the permission keys of the web back office.
// Both are fixed texts shared with the server.
enum class Role {
    admin, branchManager, cashier, waiter, kitchen, employee, supportAgent, accountant, inventoryManager
};

// The stored word of a role ("admin", "branch_manager", "cashier", ...).
QString roleWord(Role role);
// A role's word read: lower-cased, aliases resolved; anything unknown (the empty text included) is employee.
Role normalizeRole(const std::optional<QString> &role);
// The Arabic label of a role, for operators without a name.
QString roleLabel(Role role);
// Whether a role with these explicit permissions may open the route. Explicit true/false values win over
// the role's routes, the longest matching key first; admin may open everything.
bool canAccess(Role role, const QJsonObject &permissions, const QString &route);

// The employee at the till after a PIN unlock, or the administrator.
struct Operator {
    Role role = Role::employee;
    std::optional<QString> empId;
    std::optional<QString> empName;
    QJsonObject permissions;
    std::optional<QString> branchId;

    static Operator fromJson(const QJsonObject &json);
    // The administrator who set the business's first PIN.
    static Operator admin();
    QJsonObject toJson() const;

    bool can(const QString &route) const { return canAccess(role, permissions, route); }
    bool isAdmin() const { return role == Role::admin; }
    QString displayName() const;

    bool operator==(const Operator &o) const { return toJson() == o.toJson(); }
};
