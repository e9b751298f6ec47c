#include "core/permissions.h"

#include "core/api.h"

#include <QHash>
#include <QStringList>

namespace {

const QHash<QString, QString> &aliases()
{
    static const QHash<QString, QString> a{
        {QStringLiteral("owner"), QStringLiteral("admin")},
        {QStringLiteral("business_owner"), QStringLiteral("admin")},
        {QStringLiteral("super_admin"), QStringLiteral("admin")},
        {QStringLiteral("manager"), QStringLiteral("branch_manager")},
        {QStringLiteral("staff"), QStringLiteral("employee")},
    };
    return a;
}

const QHash<QString, QString> &labels()
{
    static const QHash<QString, QString> l{
        {QStringLiteral("admin"), QStringLiteral("مدير النظام")},
        {QStringLiteral("branch_manager"), QStringLiteral("مدير فرع")},
        {QStringLiteral("cashier"), QStringLiteral("كاشير")},
        {QStringLiteral("waiter"), QStringLiteral("نادل")},
        {QStringLiteral("kitchen"), QStringLiteral("مطبخ")},
        {QStringLiteral("employee"), QStringLiteral("موظف")},
        {QStringLiteral("support_agent"), QStringLiteral("موظف دعم")},
        {QStringLiteral("accountant"), QStringLiteral("محاسب")},
        {QStringLiteral("inventory_manager"), QStringLiteral("مدير مخزون")},
    };
    return l;
}

// Routes each role may open when no explicit permission decides. Admin has no row: it opens everything.
const QHash<QString, QStringList> &roleRoutes()
{
    static const QHash<QString, QStringList> r{
        {QStringLiteral("branch_manager"),
         {"/", "/pos", "/orders", "/tables", "/kitchen", "/products", "/categories", "/inventory", "/customers",
          "/invoices", "/suppliers", "/expenses", "/analytics", "/employees", "/settings", "/ai", "/estore",
          "/loyalty", "/car-orders", "/support", "/pager", "/screens", "/zatca-admin", "/returns",
          "/appointments", "/dropoff", "/dropoff-today", "/shifts"}},
        {QStringLiteral("cashier"),
         {"/", "/pos", "/orders", "/invoices", "/customers", "/tables", "/support", "/pager", "/returns",
          "/appointments", "/dropoff", "/dropoff-today"}},
        {QStringLiteral("waiter"), {"/pos", "/orders", "/tables", "/kitchen", "/support", "/pager"}},
        {QStringLiteral("kitchen"), {"/kitchen", "/orders", "/support", "/pager", "/dropoff-today"}},
        {QStringLiteral("employee"),
         {"/", "/pos", "/orders", "/support", "/pager", "/appointments", "/dropoff", "/dropoff-today"}},
        {QStringLiteral("support_agent"), {"/support"}},
        {QStringLiteral("accountant"),
         {"/", "/accounting", "/invoices", "/expenses", "/analytics", "/customers", "/suppliers", "/zatca-admin",
          "/support", "/returns", "/shifts"}},
        {QStringLiteral("inventory_manager"),
         {"/", "/inventory", "/products", "/categories", "/suppliers", "/support"}},
    };
    return r;
}

// "/" is a key for the home route only; any other key also covers the routes below it.
bool keyCovers(const QString &key, const QString &route)
{
    if (key == route)
        return true;
    return key != QLatin1String("/") && route.startsWith(key + QLatin1Char('/'));
}

} // namespace

QString normalizeRole(const std::optional<QString> &role)
{
    const QString r = role.value_or(QString()).toLower();
    if (auto it = aliases().find(r); it != aliases().end())
        return *it;
    if (labels().contains(r))
        return r;
    return QStringLiteral("employee");
}

QString roleLabel(const QString &role)
{
    return labels().value(role, QStringLiteral("المدير"));
}

bool canAccess(const std::optional<QString> &role, const QJsonObject &permissions, const QString &route)
{
    const QString r = normalizeRole(role);
    if (r == QLatin1String("admin"))
        return true;

    std::optional<bool> decided;
    qsizetype longest = -1;
    for (auto it = permissions.begin(); it != permissions.end(); ++it) {
        if (!it.value().isBool() || !keyCovers(it.key(), route))
            continue;
        if (it.key().size() > longest) {
            longest = it.key().size();
            decided = it.value().toBool();
        }
    }
    if (decided)
        return *decided;

    for (const QString &granted : roleRoutes().value(r))
        if (route == granted || route.startsWith(granted + QLatin1Char('/')))
            return true;
    return false;
}

Operator Operator::fromJson(const QJsonObject &json)
{
    Operator op;
    op.role = normalizeRole(toS(json.value(QLatin1String("role"))));
    op.empId = toS(json.value(QLatin1String("emp_id")));
    op.empName = toS(json.value(QLatin1String("emp_name")));
    op.permissions = asMap(json.value(QLatin1String("permissions")));
    op.branchId = toS(json.value(QLatin1String("branch_id")));
    return op;
}

Operator Operator::admin()
{
    Operator op;
    op.role = QStringLiteral("admin");
    return op;
}

QJsonObject Operator::toJson() const
{
    auto orNull = [](const std::optional<QString> &v) { return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null); };
    return QJsonObject{
        {QStringLiteral("role"), role},
        {QStringLiteral("emp_id"), orNull(empId)},
        {QStringLiteral("emp_name"), orNull(empName)},
        {QStringLiteral("permissions"), permissions},
        {QStringLiteral("branch_id"), orNull(branchId)},
    };
}

QString Operator::displayName() const
{
    if (empName && !empName->isEmpty())
        return *empName;
    return roleLabel(role);
}
