/*
 * Checks how a role word becomes a Role, how that role and a map of route permissions decide on a
 * route, and how an operator's record carries both through JSON. The access rows pass through
 * normalizeRole first, so they cover aliases and unknown roles as well as routes. The operator
 * test shows the same alias and permission rules at work through fromJson and can.
 */
#include "core/permissions.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(Roles, NormaliseAliasesCaseAndUnknowns)
{
    // Case and aliases are folded but spaces are not trimmed, so "owner " is an unknown word.
    // Unknown, empty and absent words fall to employee, not to a role with more rights.
    const struct {
        std::optional<QString> in;
        const char *out;
    } cases[] = {
        {u"Owner"_s, "admin"},          {u"business_owner"_s, "admin"},
        {u"super_admin"_s, "admin"},    {u"MANAGER"_s, "branch_manager"},
        {u"staff"_s, "employee"},       {u"cashier"_s, "cashier"},
        {u"owner "_s, "employee"},      {u""_s, "employee"},
        {std::nullopt, "employee"},                  {u"inventory_manager"_s, "inventory_manager"},
        {u"janitor"_s, "employee"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(roleWord(normalizeRole(c.in)), QLatin1String(c.out)) << c.in.value_or(u"<none>"_s).toStdString();
}

TEST(CanAccess, RoleRoutesAndExplicitPermissions)
{
    const QJsonObject none;
    const QJsonObject noPos{{"/pos", false}};
    // The longest matching route decides: /inventory/a/b is refused through /inventory/a although
    // /inventory is granted, while /inventory/b takes the grant.
    const QJsonObject inventory{{"/inventory", true}, {"/inventory/a", false}};
    // A grant of / covers that route alone; read as a prefix it would open every path.
    const QJsonObject home{{"/", true}};
    // Values that are not booleans neither grant nor refuse: the waiter keeps /pos from the role
    // and gains no /accounting.
    const QJsonObject notBool{{"/accounting", 1}, {"/pos", "false"}};
    const QJsonObject accounting{{"/accounting", true}};
    const struct {
        const char *role;
        const QJsonObject &perms;
        const char *route;
        bool allowed;
    } cases[] = {
        {"Owner", none, "/anything/at/all", true},
        {"super_admin", noPos, "/pos", true},
        {"owner ", none, "/inventory", false},
        {"cashier", none, "/pos", true},
        {"cashier", none, "/pos/x", true},
        {"cashier", none, "/posx", false},
        {"cashier", noPos, "/pos", false},
        {"cashier", noPos, "/pos/x", false},
        {"cashier", noPos, "/orders", true},
        {"employee", inventory, "/inventory", true},
        {"employee", inventory, "/inventory/a", false},
        {"employee", inventory, "/inventory/a/b", false},
        {"employee", inventory, "/inventory/b", true},
        {"employee", home, "/", true},
        {"employee", home, "/inventory", false},
        {"support_agent", home, "/pos", false},
        {"waiter", notBool, "/pos", true},
        {"waiter", notBool, "/accounting", false},
        {"branch_manager", none, "/accounting", false},
        {"manager", accounting, "/accounting", true},
        {"accountant", none, "/accounting", true},
        {"kitchen", none, "/", false},
        {"inventory_manager", none, "/categories", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(canAccess(normalizeRole(QString::fromLatin1(c.role)), c.perms, QString::fromLatin1(c.route)), c.allowed)
            << c.role << " " << c.route;
}

TEST(OperatorRecord, JsonRoundTripAndDisplayName)
{
    const QJsonObject json{{"role", "Manager"}, {"emp_id", 42}, {"emp_name", "سارة"},
                           {"permissions", QJsonObject{{"/accounting", true}}}, {"branch_id", "b1"}};
    const Operator op = Operator::fromJson(json);
    EXPECT_EQ(op.role, Role::branchManager);
    EXPECT_EQ(op.empId, u"42"_s);
    EXPECT_EQ(op.displayName(), u"سارة"_s);
    EXPECT_TRUE(op.can("/accounting"));
    EXPECT_FALSE(op.isAdmin());
    // The first pass changes the source, as emp_id 42 becomes the text "42", so the round trip is
    // compared with the normalised record and not with json.
    EXPECT_EQ(Operator::fromJson(op.toJson()).toJson(), op.toJson());
    EXPECT_EQ(op.toJson().value("emp_id"), QJsonValue("42"));

    // Permissions of the wrong type read as an empty map, a missing emp_id is written as null, and
    // a missing name falls back to the role's title.
    Operator waiter = Operator::fromJson({{"role", "waiter"}, {"permissions", "not a map"}});
    EXPECT_EQ(waiter.displayName(), u"نادل"_s);
    EXPECT_TRUE(waiter.permissions.isEmpty());
    EXPECT_TRUE(waiter.toJson().value("emp_id").isNull());
    EXPECT_EQ(Operator::fromJson({{"role", "nobody"}}).displayName(), u"موظف"_s);

    const Operator admin = Operator::admin();
    EXPECT_TRUE(admin.isAdmin());
    EXPECT_EQ(admin.displayName(), u"مدير النظام"_s);
    EXPECT_FALSE(admin.empId.has_value());
}

} // namespace
