/*
 * Holds the one table of sections and answers questions about it: which exist, which an operator
 * may open, where to start and which one a route belongs to. Each row carries an id, a title, an
 * icon, an optional permission and a builder, and the builder runs only when its screen is wanted.
 * The permission checks all go through allowedRow, so the lists, the start section and the alert
 * routes follow the same rule. The order of the rows is the order of the lists handed out.
 */
#include "features/shell/sections.h"

#include "features/accounting/accounting_screen.h"
#include "features/alerts/alerts_screen.h"
#include "features/expenses/expenses_screen.h"
#include "features/purchases/purchases_screen.h"
#include "features/customers/customers_screen.h"
#include "features/dashboard/dashboard_screen.h"
#include "features/inventory/inventory_screen.h"
#include "features/orders/orders_screen.h"
#include "features/pos/pos_screen.h"
#include "features/products/products_screen.h"
#include "features/settings/settings_screen.h"
#include "features/shift/shift_screen.h"
#include "features/zatca/zatca_screen.h"

using namespace Qt::StringLiterals;

namespace {

// The builder of a section whose screen takes the services alone.
template <typename Screen>
std::function<QWidget *(AppServices &)> screenOf()
{
    return [](AppServices &s) -> QWidget * { return new Screen(s); };
}

QList<Section> makeSections()
{
    using Builder = std::function<QWidget *(AppServices &)>;
    // Titles are Arabic and need fromUtf8; the ids are plain ASCII, so Latin-1 is enough.
    const auto row = [](const char *id, const char *title, icons::Glyph icon, std::optional<QString> permission,
                        Builder screen) {
        return Section{QString::fromLatin1(id), QString::fromUtf8(title), icon, std::move(permission), std::move(screen)};
    };

    return {
        row("dashboard", "لوحة التحكم", icons::dashboard, u"/"_s, screenOf<DashboardScreen>()),
        row("pos", "نقطة البيع", icons::pointOfSale, u"/pos"_s, screenOf<PosScreen>()),
        row("shift", "الوردية", icons::wallet, u"/pos"_s, screenOf<ShiftScreen>()),
        row("orders", "الفواتير", icons::receiptLong, u"/invoices"_s, screenOf<OrdersScreen>()),
        row("products", "المنتجات", icons::inventory, u"/products"_s, screenOf<ProductsScreen>()),
        row("inventory", "المخزون", icons::warehouse, u"/inventory"_s, screenOf<InventoryScreen>()),
        row("customers", "العملاء", icons::people, u"/customers"_s, screenOf<CustomersScreen>()),
        row("purchases", "المشتريات", icons::shoppingBag, u"/suppliers"_s, screenOf<PurchasesScreen>()),
        row("expenses", "المصروفات", icons::payments, u"/expenses"_s, screenOf<ExpensesScreen>()),
        row("accounting", "المحاسبة", icons::bank, u"/accounting"_s, screenOf<AccountingScreen>()),
        row("zatca", "الفوترة الإلكترونية", icons::verifiedUser, u"/zatca-admin"_s, screenOf<ZatcaScreen>()),
        row("alerts", "التنبيهات", icons::bell, std::nullopt, screenOf<AlertsScreen>()),
        row("settings", "الإعدادات", icons::settings, std::nullopt, screenOf<SettingsScreen>()),
    };
}

// A row without a permission is open even when there is no operator; a row with one needs an
// operator who holds it.
bool allowedRow(const std::optional<Operator> &op, const Section &s)
{
    if (!s.permission)
        return true;
    return op && op->can(*s.permission);
}

} // namespace

const QList<Section> &allSections()
{
    // Built on the first call and constant afterwards, so the Section pointers handed out by
    // findSection and visibleSections stay valid while the program runs.
    static const QList<Section> sections = makeSections();
    return sections;
}

const Section *findSection(const QString &id)
{
    for (const Section &s : allSections())
        if (s.id == id)
            return &s;
    return nullptr;
}

// An id that is not in the table is refused.
bool sectionAllowed(const std::optional<Operator> &op, const QString &id)
{
    const Section *s = findSection(id);
    return s && allowedRow(op, *s);
}

QList<const Section *> visibleSections(const std::optional<Operator> &op)
{
    QList<const Section *> out;
    for (const Section &s : allSections())
        if (allowedRow(op, s))
            out << &s;
    return out;
}

// Selling roles who hold "/pos" start at the till, others at the dashboard if they may see it, and
// failing that at their first visible section. With no operator the role counts as employee, but
// "pos" needs an operator and the dashboard a permission, so the result is "alerts", the first row
// without one.
QString firstSection(const std::optional<Operator> &op)
{
    const Role role = op ? op->role : Role::employee;
    const bool sells = role == Role::cashier || role == Role::waiter || role == Role::employee;
    const QString chosen = sells && op && op->can(u"/pos"_s) ? u"pos"_s
                                                                          : u"dashboard"_s;
    const auto visible = visibleSections(op);
    for (const Section *s : visible)
        if (s->id == chosen)
            return chosen;
    return visible.isEmpty() ? QString() : visible.first()->id;
}

std::optional<QString> sectionOfRoute(const QString &route)
{
    return labelOf(alertRouteSections, QStringView(route));
}

// Refuses a route only when it leads to a section the operator may not open. An alert with no
// route, or with one that maps to no section, stays visible.
bool alertRouteAllowed(const std::optional<Operator> &op, const std::optional<QString> &route)
{
    if (!route)
        return true;
    const auto id = sectionOfRoute(*route);
    return id ? sectionAllowed(op, *id) : true;
}
