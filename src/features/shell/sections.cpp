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

namespace {

QString t(const char *s)
{
    return QString::fromUtf8(s);
}

// The builder of a section whose screen takes the services alone.
template <typename Screen>
std::function<QWidget *(AppServices &)> screenOf()
{
    return [](AppServices &s) -> QWidget * { return new Screen(s); };
}

QList<Section> makeSections()
{
    using Builder = std::function<QWidget *(AppServices &)>;
    const auto row = [](const char *id, const char *title, icons::Glyph icon, std::optional<QString> permission,
                        Builder screen) {
        return Section{QString::fromLatin1(id), t(title), icon, std::move(permission), std::move(screen)};
    };

    return {
        row("dashboard", "لوحة التحكم", icons::dashboard, t("/"), screenOf<DashboardScreen>()),
        row("pos", "نقطة البيع", icons::pointOfSale, t("/pos"), screenOf<PosScreen>()),
        row("shift", "الوردية", icons::wallet, t("/pos"), screenOf<ShiftScreen>()),
        row("orders", "الفواتير", icons::receiptLong, t("/invoices"), screenOf<OrdersScreen>()),
        row("products", "المنتجات", icons::inventory, t("/products"), screenOf<ProductsScreen>()),
        row("inventory", "المخزون", icons::warehouse, t("/inventory"), screenOf<InventoryScreen>()),
        row("customers", "العملاء", icons::people, t("/customers"), screenOf<CustomersScreen>()),
        row("purchases", "المشتريات", icons::shoppingBag, t("/suppliers"), screenOf<PurchasesScreen>()),
        row("expenses", "المصروفات", icons::payments, t("/expenses"), screenOf<ExpensesScreen>()),
        row("accounting", "المحاسبة", icons::bank, t("/accounting"), screenOf<AccountingScreen>()),
        row("zatca", "الفوترة الإلكترونية", icons::verifiedUser, t("/zatca-admin"), screenOf<ZatcaScreen>()),
        row("alerts", "التنبيهات", icons::bell, std::nullopt, screenOf<AlertsScreen>()),
        row("settings", "الإعدادات", icons::settings, std::nullopt, screenOf<SettingsScreen>()),
    };
}

bool allowedRow(const std::optional<Operator> &op, const Section &s)
{
    if (!s.permission)
        return true;
    return op && op->can(*s.permission);
}

} // namespace

const QList<Section> &allSections()
{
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

QString firstSection(const std::optional<Operator> &op)
{
    const QString role = normalizeRole(op ? std::optional<QString>(op->role) : std::nullopt);
    const bool sells = role == QLatin1String("cashier") || role == QLatin1String("waiter") ||
                       role == QLatin1String("employee");
    const QString chosen = sells && op && op->can(QStringLiteral("/pos")) ? QStringLiteral("pos")
                                                                          : QStringLiteral("dashboard");
    const auto visible = visibleSections(op);
    for (const Section *s : visible)
        if (s->id == chosen)
            return chosen;
    return visible.isEmpty() ? QString() : visible.first()->id;
}

const QList<std::pair<QString, QString>> &alertRouteSections()
{
    static const QList<std::pair<QString, QString>> table = {
        {QStringLiteral("/inventory"), QStringLiteral("inventory")},
        {QStringLiteral("/zatca"), QStringLiteral("zatca")},
        {QStringLiteral("/purchases"), QStringLiteral("purchases")},
        {QStringLiteral("/vat"), QStringLiteral("accounting")},
        {QStringLiteral("/settings"), QStringLiteral("settings")},
        {QStringLiteral("/orders"), QStringLiteral("orders")},
        {QStringLiteral("/pos"), QStringLiteral("pos")},
        {QStringLiteral("/products"), QStringLiteral("products")},
        {QStringLiteral("/customers"), QStringLiteral("customers")},
        {QStringLiteral("/expenses"), QStringLiteral("expenses")},
    };
    return table;
}

std::optional<QString> sectionOfRoute(const QString &route)
{
    for (const auto &[r, id] : alertRouteSections())
        if (r == route)
            return id;
    return std::nullopt;
}

bool alertRouteAllowed(const std::optional<Operator> &op, const std::optional<QString> &route)
{
    if (!route)
        return true;
    const auto id = sectionOfRoute(*route);
    return id ? sectionAllowed(op, *id) : true;
}
