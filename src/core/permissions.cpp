#include "core/permissions.h"

#include "core/api.h"
#include "core/json_values.h"

#include <QHash>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

const QHash<QString, QString> &aliases()
{
    static const QHash<QString, QString> a{
        {u"owner"_s, u"admin"_s},
        {u"business_owner"_s, u"admin"_s},
        {u"super_admin"_s, u"admin"_s},
        {u"manager"_s, u"branch_manager"_s},
        {u"staff"_s, u"employee"_s},
    };
    return a;
}

const QHash<QString, QString> &labels()
{
    static const QHash<QString, QString> l{
        {u"admin"_s, u"مدير النظام"_s},
        {u"branch_manager"_s, u"مدير فرع"_s},
        {u"cashier"_s, u"كاشير"_s},
        {u"waiter"_s, u"نادل"_s},
        {u"kitchen"_s, u"مطبخ"_s},
        {u"employee"_s, u"موظف"_s},
        {u"support_agent"_s, u"موظف دعم"_s},
        {u"accountant"_s, u"محاسب"_s},
        {u"inventory_manager"_s, u"مدير مخزون"_s},
    };
    return l;
}

// Routes each role may open when no explicit permission decides. Admin has no row: it opens everything.
const QHash<QString, QStringList> &roleRoutes()
{
    static const QHash<QString, QStringList> r{
        {u"branch_manager"_s,
         {"/", "/pos", "/orders", "/tables", "/kitchen", "/products", "/categories", "/inventory", "/customers",
          "/invoices", "/suppliers", "/expenses", "/analytics", "/employees", "/settings", "/ai", "/estore",
          "/loyalty", "/car-orders", "/support", "/pager", "/screens", "/zatca-admin", "/returns",
          "/appointments", "/dropoff", "/dropoff-today", "/shifts"}},
        {u"cashier"_s,
         {"/", "/pos", "/orders", "/invoices", "/customers", "/tables", "/support", "/pager", "/returns",
          "/appointments", "/dropoff", "/dropoff-today"}},
        {u"waiter"_s, {"/pos", "/orders", "/tables", "/kitchen", "/support", "/pager"}},
        {u"kitchen"_s, {"/kitchen", "/orders", "/support", "/pager", "/dropoff-today"}},
        {u"employee"_s,
         {"/", "/pos", "/orders", "/support", "/pager", "/appointments", "/dropoff", "/dropoff-today"}},
        {u"support_agent"_s, {"/support"}},
        {u"accountant"_s,
         {"/", "/accounting", "/invoices", "/expenses", "/analytics", "/customers", "/suppliers", "/zatca-admin",
          "/support", "/returns", "/shifts"}},
        {u"inventory_manager"_s,
         {"/", "/inventory", "/products", "/categories", "/suppliers", "/support"}},
    };
    return r;
}

// "/" is a key for the home route only; any other key also covers the routes below it.
bool keyCovers(const QString &key, const QString &route)
{
    if (key == route)
        return true;
    return key != u"/"_s && route.startsWith(key + QLatin1Char('/'));
}

} // namespace

QString normalizeRole(const std::optional<QString> &role)
{
    const QString r = role.value_or(QString()).toLower();
    if (auto it = aliases().find(r); it != aliases().end())
        return *it;
    if (labels().contains(r))
        return r;
    return u"employee"_s;
}

QString roleLabel(const QString &role)
{
    return labels().value(role, u"المدير"_s);
}

bool canAccess(const std::optional<QString> &role, const QJsonObject &permissions, const QString &route)
{
    const QString r = normalizeRole(role);
    if (r == u"admin"_s)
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
    op.role = u"admin"_s;
    return op;
}

QJsonObject Operator::toJson() const
{
    return QJsonObject{
        {u"role"_s, role},
        {u"emp_id"_s, orNull(empId)},
        {u"emp_name"_s, orNull(empName)},
        {u"permissions"_s, permissions},
        {u"branch_id"_s, orNull(branchId)},
    };
}

QString Operator::displayName() const
{
    if (empName && !empName->isEmpty())
        return *empName;
    return roleLabel(role);
}
