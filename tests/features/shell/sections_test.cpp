// The section gates: which sections each role sees, where a shell starts, where alert routes lead.
#include "features/shell/sections.h"

#include <QJsonObject>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Checks the section table and the gates built on it from plain values, with no window, server or
// signed-in app. op() builds an operator out of a role word and optional permission overrides, and
// ids() flattens the returned section pointers, so one comparison covers both the choice of
// sections and their order. The tests move from the raw table, through what a role sees and starts
// on, to single sections and alert routes.
Operator op(const char *role, QJsonObject permissions = {})
{
    return Operator::fromJson({{"role", QString::fromLatin1(role)}, {"permissions", permissions}});
}

QStringList ids(const QList<const Section *> &sections)
{
    QStringList out;
    for (const Section *s : sections)
        out << s->id;
    return out;
}

} // namespace

TEST(Sections, TableInShellOrder)
{
    const QStringList expected = {"dashboard", "pos",        "shift", "orders", "products", "inventory", "customers",
                                  "purchases", "expenses", "accounting", "zatca", "alerts",   "settings"};
    QStringList got;
    for (const Section &s : allSections())
        got << s.id;
    EXPECT_EQ(got, expected);
    // A section's permission need not carry its own id: shift hangs on the till's and purchases on
    // the suppliers', so refusing "/pos" takes away two sections at once.
    EXPECT_EQ(findSection("shift")->permission, u"/pos"_s);
    EXPECT_EQ(findSection("purchases")->permission, u"/suppliers"_s);
    EXPECT_FALSE(findSection("alerts")->permission.has_value());
}

TEST(Sections, VisibleAndFirstByRole)
{
    struct Row {
        std::optional<Operator> who;
        QStringList visible;
        QString first;
    };
    // The start is not simply the first visible section: a cashier sees the dashboard first but
    // starts on pos, and falls back to the dashboard only when "/pos" is refused.
    const std::vector<Row> rows = {
        {op("admin"), {"dashboard", "pos", "shift", "orders", "products", "inventory", "customers", "purchases",
                       "expenses", "accounting", "zatca", "alerts", "settings"}, "dashboard"},
        {op("cashier"), {"dashboard", "pos", "shift", "orders", "customers", "alerts", "settings"}, "pos"},
        {op("waiter"), {"pos", "shift", "alerts", "settings"}, "pos"},
        {op("kitchen"), {"alerts", "settings"}, "alerts"},
        {op("branch_manager"), {"dashboard", "pos", "shift", "orders", "products", "inventory", "customers",
                                "purchases", "expenses", "zatca", "alerts", "settings"}, "dashboard"},
        // A cashier refused the till starts on the dashboard.
        {op("cashier", {{"/pos", false}}), {"dashboard", "orders", "customers", "alerts", "settings"}, "dashboard"},
        {std::nullopt, {"alerts", "settings"}, "alerts"},
    };
    for (const Row &r : rows) {
        const std::string who = r.who ? roleWord(r.who->role).toStdString() : "none";
        EXPECT_EQ(ids(visibleSections(r.who)), r.visible) << who;
        EXPECT_EQ(firstSection(r.who), r.first) << who;
    }
}

TEST(Sections, AllowedAndAlertRoutes)
{
    const Operator cashier = op("cashier");
    EXPECT_FALSE(sectionAllowed(cashier, "zatca"));
    EXPECT_FALSE(sectionAllowed(cashier, "nowhere"));
    EXPECT_TRUE(sectionAllowed(std::nullopt, "settings"));
    EXPECT_FALSE(sectionAllowed(std::nullopt, "pos"));

    EXPECT_EQ(std::size(alertRouteSections), 10u);
    EXPECT_EQ(sectionOfRoute("/vat"), u"accounting"_s);
    EXPECT_EQ(sectionOfRoute("/x"), std::nullopt);
    // No route, or one outside the table, is allowed; a known one follows its section's gate, so
    // "/vat" leads to accounting, closed to the cashier and open to the accountant.
    EXPECT_TRUE(alertRouteAllowed(cashier, std::nullopt));
    EXPECT_TRUE(alertRouteAllowed(cashier, u"/unknown"_s));
    EXPECT_FALSE(alertRouteAllowed(cashier, u"/vat"_s));
    EXPECT_TRUE(alertRouteAllowed(op("accountant"), u"/vat"_s));
    EXPECT_TRUE(alertRouteAllowed(cashier, u"/orders"_s));
}
