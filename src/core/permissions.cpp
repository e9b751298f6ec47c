/*
 * Decides which routes an operator may open and carries the operator to and from JSON. A role word
 * is normalised to a Role on reading, and that Role picks the fallback list of routes. Access is
 * settled in a fixed order: admin first, then the operator's own permissions, then the role's
 * list, and a route that none of them grants is refused.
 */
#include "core/permissions.h"

#include "core/api.h"
#include "core/json_values.h"
#include "core/word_table.h"

#include <QHash>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

constexpr WordRow<Role> roles[] = {
    {Role::admin, u"admin", u"مدير النظام"},
    {Role::branchManager, u"branch_manager", u"مدير فرع"},
    {Role::cashier, u"cashier", u"كاشير"},
    {Role::waiter, u"waiter", u"نادل"},
    {Role::kitchen, u"kitchen", u"مطبخ"},
    {Role::employee, u"employee", u"موظف"},
    {Role::supportAgent, u"support_agent", u"موظف دعم"},
    {Role::accountant, u"accountant", u"محاسب"},
    {Role::inventoryManager, u"inventory_manager", u"مدير مخزون"},
};

// Other words the server's profiles use for a role.
constexpr WordRow<Role> roleAliases[] = {
    {Role::admin, u"owner"},
    {Role::admin, u"business_owner"},
    {Role::admin, u"super_admin"},
    {Role::branchManager, u"manager"},
    {Role::employee, u"staff"},
};

// Routes each role may open when no explicit permission decides. Admin has no row: it opens everything.
const QHash<Role, QStringList> &roleRoutes()
{
    static const QHash<Role, QStringList> r{
        {Role::branchManager,
         {"/", "/pos", "/orders", "/tables", "/kitchen", "/products", "/categories", "/inventory", "/customers",
          "/invoices", "/suppliers", "/expenses", "/analytics", "/employees", "/settings", "/ai", "/estore",
          "/loyalty", "/car-orders", "/support", "/pager", "/screens", "/zatca-admin", "/returns",
          "/appointments", "/dropoff", "/dropoff-today", "/shifts"}},
        {Role::cashier,
         {"/", "/pos", "/orders", "/invoices", "/customers", "/tables", "/support", "/pager", "/returns",
          "/appointments", "/dropoff", "/dropoff-today"}},
        {Role::waiter, {"/pos", "/orders", "/tables", "/kitchen", "/support", "/pager"}},
        {Role::kitchen, {"/kitchen", "/orders", "/support", "/pager", "/dropoff-today"}},
        {Role::employee,
         {"/", "/pos", "/orders", "/support", "/pager", "/appointments", "/dropoff", "/dropoff-today"}},
        {Role::supportAgent, {"/support"}},
        {Role::accountant,
         {"/", "/accounting", "/invoices", "/expenses", "/analytics", "/customers", "/suppliers", "/zatca-admin",
          "/support", "/returns", "/shifts"}},
        {Role::inventoryManager,
         {"/", "/inventory", "/products", "/categories", "/suppliers", "/support"}},
    };
    return r;
}

// "/" is a key for the home route only; any other key also covers the routes below it.
bool keyCovers(const QString &key, const QString &route)
{
    // The slash added to the key makes it match whole path segments: "/pos" covers "/pos/5" but
    // not "/position".
    if (key == route)
        return true;
    return key != u"/"_s && route.startsWith(key + QLatin1Char('/'));
}

} // namespace

QString roleWord(Role role)
{
    return wordOf(roles, role);
}

Role normalizeRole(const std::optional<QString> &role)
{
    const QString r = role.value_or(QString()).toLower();
    // Aliases are looked up first, then the roles' own words. A missing or unknown word falls back
    // to employee, so it never yields admin.
    return keyOf(roleAliases, r).value_or(keyOf(roles, r).value_or(Role::employee));
}

QString roleLabel(Role role)
{
    return labelOf(roles, role).value_or(QString());
}

bool canAccess(Role role, const QJsonObject &permissions, const QString &route)
{
    // Returns before the permissions are read, so a false entry there does not restrict an admin.
    if (role == Role::admin)
        return true;

    std::optional<bool> decided;
    qsizetype longest = -1;
    for (auto it = permissions.begin(); it != permissions.end(); ++it) {
        if (!it.value().isBool() || !keyCovers(it.key(), route))
            continue;
        // The most specific key decides, whatever the order of the entries: with "/inventory"
        // false and "/inventory/count" true, the route "/inventory/count/5" is allowed. Two
        // covering keys cannot tie, since both are prefixes of the same route and object keys are
        // unique.
        if (it.key().size() > longest) {
            longest = it.key().size();
            decided = it.value().toBool();
        }
    }
    // A false counts as a decision too: it closes a route that the role's list would open.
    if (decided)
        return *decided;

    // A role without a row gets an empty list and is refused. Here too "/" opens only itself,
    // because its prefix would be "//", and "/dropoff" does not open "/dropoff-today", which needs
    // its own entry.
    for (const QString &granted : roleRoutes().value(role))
        if (route == granted || route.startsWith(granted + QLatin1Char('/')))
            return true;
    return false;
}

// Because the role is normalised here, toJson writes the role's main word, not the one read:
// "owner" comes back as "admin".
Operator Operator::fromJson(const QJsonObject &json)
{
    Operator op;
    op.role = normalizeRole(textOrNone(json.value(u"role"_s)));
    op.empId = textOrNone(json.value(u"emp_id"_s));
    op.empName = textOrNone(json.value(u"emp_name"_s));
    op.permissions = objectOf(json.value(u"permissions"_s));
    op.branchId = textOrNone(json.value(u"branch_id"_s));
    return op;
}

Operator Operator::admin()
{
    Operator op;
    op.role = Role::admin;
    return op;
}

QJsonObject Operator::toJson() const
{
    return QJsonObject{
        {u"role"_s, roleWord(role)},
        {u"emp_id"_s, orNull(empId)},
        {u"emp_name"_s, orNull(empName)},
        {u"permissions"_s, permissions},
        {u"branch_id"_s, orNull(branchId)},
    };
}

QString Operator::displayName() const
{
    // An empty name counts as missing, so the role's label is shown instead of a blank.
    if (empName && !empName->isEmpty())
        return *empName;
    return roleLabel(role);
}
