// The demo tenant: a café with two branches, about thirty products in five categories (standard-rated,
// zero-rated, exempt and out-of-scope items), employees of every till role, and a few customers.
#include "demo_seed.h"

#include "auth.h"
#include "crypto.h"
#include "db.h"
#include "pin_pool.h"
#include "schema.h"
#include "table_store.h"
#include "tenants.h"

#include <QJsonArray>
#include <QRandomGenerator>
#include <QSet>
#include <algorithm>

namespace {

const char kDemoEmail[] = "demo@tarvo.test";

// An EAN-13 code from a 12-digit body: the check digit weighs odd places 1 and even places 3.
QString ean13(const QString &body)
{
    int sum = 0;
    // `i` counts from zero, so an odd `i` is an even place. The body must be twelve ASCII digits;
    // seedDemoTenant gives seven fixed ones and a number padded to five.
    for (int i = 0; i < 12; ++i)
        sum += (body[i].unicode() - '0') * (i % 2 ? 3 : 1);
    // For 628100000001 the sum is 14 + 3 * 4 = 26, so the check digit is 4. For 628100000009 it is
    // 50, and the outer remainder turns the resulting 10 into 0.
    return body + QChar('0' + (10 - sum % 10) % 10);
}

// The clear PIN travels with its hash because the seed's answer shows the one, while
// setEmployeePin takes the other.
struct DemoPin {
    QString pin;
    QString hash;
};

// A PIN not yet given to anyone of the demo, with its hash.
DemoPin distinctPin(QSet<QString> &taken, const PinPool &pool)
{
    // Draws again until the PIN is new to `taken`. The seed needs nine PINs, one for the admin and
    // eight for employees, so a pool that is not empty must hold at least nine different ones or
    // the loop would not end.
    DemoPin p;
    do {
        if (pool.empty()) {
            p.pin = crypto::randomDigits(4);
        } else {
            const auto &[pin, hash] = pool.at(QRandomGenerator::system()->bounded(pool.size()));
            p = {pin, hash};
        }
    } while (taken.contains(p.pin));
    taken.insert(p.pin);
    // Hashing waits until the loop is over, so a drawn PIN that was already taken costs no hash.
    if (p.hash.isEmpty())
        p.hash = crypto::pinHash(p.pin);
    return p;
}

// Inserts a single row and gives its id, for rows that later steps refer to. `table` must name a
// table of the schema, because the result of findTable is dereferenced at once.
QString insertOne(Db &db, const QString &tenant, const char *table, const QJsonObject &row)
{
    return tables::insert(db, *findTable(QString::fromLatin1(table)), tenant, {row}, {"id"}).first().value("id").toString();
}

} // namespace

// Builds the tenant in order of reference: the account and its settings first, then the branches
// and categories, whose ids the products and employees store, and the customers last.
QJsonObject seedDemoTenant(Db &db, Auth &auth, const QString &passwordIn, const PinPool &pool)
{
    if (db.one(QStringLiteral("SELECT value FROM meta WHERE key = 'demo_tenant'")))
        return {};
    // Kept in one variable because the account and the answer must carry the same password, and
    // the answer is where a generated one is shown.
    const QString password = passwordIn.isEmpty() ? crypto::randomToken(16) : passwordIn;
    // Shared by the admin and all employees, so no two people of the demo get the same PIN.
    QSet<QString> pins;
    const DemoPin adminPin = distinctPin(pins, pool);

    NewTenant t;
    t.name = QStringLiteral("مقهى السحابة");
    t.email = QString::fromLatin1(kDemoEmail);
    t.password = password;
    t.adminPin = adminPin.pin;
    t.adminPinHash = adminPin.hash;
    const TenantCreated made = createTenant(db, auth, t);
    const QString tenant = made.tenantId;
    // This row is what the check at the top finds on the next call, and where seedDemoOrders reads
    // the tenant's id. It is written before the catalogue, so a failure further down has to be
    // rolled back together with it, or the next call would take the demo as complete.
    db.execute(QStringLiteral("INSERT INTO meta (key, value) VALUES ('demo_tenant', ?)"), {tenant});

    // An update rather than an insert, so it relies on the tenant already having its settings row.
    tables::update(db, *findTable("app_settings"), tenant,
                   QJsonObject{{"business_name", "مقهى السحابة"},
                               {"vat_number", "310123456700003"},
                               {"cr_number", "4030123456"},
                               {"address", "شارع الأمير سلطان، حي الروضة، جدة 23435"},
                               {"phone", "0126543210"},
                               {"industry_type", "cafe"},
                               {"loyalty_required", 10}},
                   {});

    const QString mainBranch = insertOne(db, tenant, "branches",
                                         {{"name", "الفرع الرئيسي — الروضة"}, {"address", "شارع الأمير سلطان، جدة"},
                                          {"phone", "0126543210"}, {"industry_type", "cafe"}});
    const QString secondBranch = insertOne(db, tenant, "branches",
                                           {{"name", "فرع التحلية"}, {"address", "شارع التحلية، جدة"},
                                            {"phone", "0126543211"}, {"industry_type", "cafe"}});

    // The two name lists are parallel and must keep the same length and order. `categories`
    // collects the new ids at the same positions, and products refer to those positions, so moving
    // a name here moves its products too.
    const QStringList categoryNames{"مشروبات ساخنة", "مشروبات باردة", "حلويات", "مخبوزات", "منتجات معبأة"};
    const QStringList categoryNamesEn{"Hot drinks", "Cold drinks", "Desserts", "Bakery", "Packaged goods"};
    QStringList categories;
    for (int i = 0; i < categoryNames.size(); ++i)
        categories << insertOne(db, tenant, "product_categories",
                                {{"name", categoryNamesEn[i]}, {"name_ar", categoryNames[i]}, {"sort_order", i + 1}});

    struct P {
        // Position in `categories`, from 0 for hot drinks to 4 for packaged goods.
        int category;
        const char *ar;
        const char *en;
        double price;
        // Whether the price already holds the tax. Mineral water does not: 2.61 plus 15% is
        // 3.0015, or 3.00 when rounded to two decimals.
        bool inclusive;
        // Also sets the tax rate below: "S" gets 15, while "Z", "E" and "O" get 0. Those three
        // come with an exemption code.
        const char *vat;
        // Null for standard-rated products, and then stored as a JSON null rather than an empty
        // text.
        const char *code;
        double cost;
        int stock; // -1: not tracked
    };
    const QList<P> products{
        {0, "قهوة عربية", "Arabic coffee", 8, true, "S", nullptr, 2, -1},
        {0, "إسبريسو", "Espresso", 10, true, "S", nullptr, 2.5, -1},
        {0, "أمريكانو", "Americano", 12, true, "S", nullptr, 3, -1},
        {0, "كابتشينو", "Cappuccino", 16, true, "S", nullptr, 4, -1},
        {0, "لاتيه", "Latte", 17, true, "S", nullptr, 4.5, -1},
        {0, "فلات وايت", "Flat white", 18, true, "S", nullptr, 4.5, -1},
        {0, "شاي بالنعناع", "Mint tea", 7, true, "S", nullptr, 1, -1},
        {0, "شاي كرك", "Karak tea", 6.5, true, "S", nullptr, 1.2, -1},
        {1, "آيس لاتيه", "Iced latte", 19, true, "S", nullptr, 5, -1},
        {1, "موكا مثلجة", "Iced mocha", 21, true, "S", nullptr, 5.5, -1},
        {1, "عصير برتقال طازج", "Fresh orange juice", 15, true, "S", nullptr, 4, -1},
        {1, "ليمون بالنعناع", "Lemon mint", 14, true, "S", nullptr, 3, -1},
        {1, "ماء معدني", "Mineral water", 2.61, false, "S", nullptr, 0.8, 120},
        {1, "مشروب غازي", "Soft drink", 4.35, false, "S", nullptr, 1.5, 80},
        {2, "تشيز كيك", "Cheesecake", 22, true, "S", nullptr, 8, 12},
        {2, "كيكة الشوكولاتة", "Chocolate cake", 20, true, "S", nullptr, 7, 10},
        {2, "كنافة بالقشطة", "Kunafa", 18, true, "S", nullptr, 6, 3},
        {2, "بسبوسة", "Basbousa", 12, true, "S", nullptr, 3.5, 15},
        {2, "تيراميسو", "Tiramisu", 24, true, "S", nullptr, 9, 0},
        {3, "كرواسون بالزبدة", "Butter croissant", 9, true, "S", nullptr, 3, 25},
        {3, "كرواسون زعتر", "Zaatar croissant", 10, true, "S", nullptr, 3.2, 20},
        {3, "فطيرة جبن", "Cheese pastry", 8, true, "S", nullptr, 2.5, 18},
        {3, "مافن التوت", "Blueberry muffin", 11, true, "S", nullptr, 3.5, 4},
        {3, "خبز بالتمر", "Date bread", 13, true, "S", nullptr, 4, 9},
        {4, "حبوب قهوة مختصة 250 جم", "Specialty beans 250 g", 65, true, "S", nullptr, 38, 30},
        {4, "تمر سكري 500 جم", "Sukkari dates 500 g", 35, true, "S", nullptr, 20, 40},
        {4, "حليب أطفال علاجي", "Medical infant formula", 48, true, "Z", "VATEX-SA-35", 30, 6},
        {4, "كبسولات فيتامين د", "Vitamin D capsules", 29, true, "Z", "VATEX-SA-35", 15, 10},
        {4, "رسوم تقسيط البطاقة", "Card instalment fee", 5, true, "E", "VATEX-SA-29", 0, -1},
        {4, "بطاقة هدية 100 ريال", "Gift card 100 SAR", 100, true, "O", "VATEX-SA-OOS", 100, -1},
    };
    QList<QJsonObject> rows;
    for (int i = 0; i < products.size(); ++i) {
        const P &p = products[i];
        // Barcode, SKU and sort order all follow from the position in the list: the first product
        // gets CAF-001 and 6281000000014. Inserting a product in the middle therefore renumbers
        // those after it. A stock of -1 is stored as untracked with quantity 0, whereas the
        // tiramisu's 0 is tracked and sold out. Against the alert level of 5, the kunafa (3) and
        // the blueberry muffin (4) also start low.
        QJsonObject r{{"name", p.en},
                      {"name_ar", p.ar},
                      {"base_price", p.price},
                      {"cost_price", p.cost},
                      {"tax_inclusive", p.inclusive},
                      {"vat_category", p.vat},
                      {"vat_exemption_code", p.code ? QJsonValue(p.code) : QJsonValue(QJsonValue::Null)},
                      {"tax_rate", QString::fromLatin1(p.vat) == "S" ? 15 : 0},
                      {"category_id", categories[p.category]},
                      {"barcode", ean13(QStringLiteral("6281000%1").arg(i + 1, 5, 10, QLatin1Char('0')))},
                      {"sku", QStringLiteral("CAF-%1").arg(i + 1, 3, 10, QLatin1Char('0'))},
                      {"track_inventory", p.stock >= 0},
                      {"stock_quantity", std::max(p.stock, 0)},
                      {"min_stock_alert", 5},
                      {"sort_order", i + 1}};
        rows << r;
    }
    // Products, like customers, go in as one batch, since nothing later in the seed needs their
    // ids.
    tables::insert(db, *findTable("products"), tenant, rows, {}, false);

    struct E {
        const char *name;
        const char *role;
        QJsonObject permissions;
        // Points at one of the branch ids held above, which must outlive this list. Null means no
        // branch and is stored as a JSON null.
        const QString *branch;
        bool active;
    };
    const QList<E> employees{
        {"سارة العتيبي", "branch_manager", {}, &mainBranch, true},
        {"خالد الغامدي", "cashier", {}, &mainBranch, true},
        {"نورة القحطاني", "cashier", QJsonObject{{"/returns", false}}, &secondBranch, true},
        {"فهد الحربي", "waiter", {}, &mainBranch, true},
        {"ماجد الشهري", "kitchen", {}, &mainBranch, true},
        {"ريم الدوسري", "accountant", {}, nullptr, true},
        {"عبدالله الزهراني", "inventory_manager", {}, nullptr, true},
        {"تركي المالكي", "employee", {}, &secondBranch, false},
    };
    QJsonArray shown;
    for (const E &e : employees) {
        // The inactive employee gets a PIN too and is listed in the answer, marked as inactive.
        const DemoPin pin = distinctPin(pins, pool);
        const QString id = insertOne(db, tenant, "employee_profiles",
                                     {{"name", e.name}, {"role", e.role}, {"permissions", e.permissions},
                                      {"branch_id", e.branch ? QJsonValue(*e.branch) : QJsonValue(QJsonValue::Null)},
                                      {"is_active", e.active}});
        // The PIN is set by employee id, so the profile row has to exist first.
        setEmployeePin(db, tenant, id, pin.hash);
        shown.append(QJsonObject{{"id", id}, {"name", e.name}, {"role", e.role}, {"pin", pin.pin}, {"is_active", e.active}});
    }

    // The second customer's 10 stamps just reach the loyalty_required of 10 set above, and the
    // first is three short. Of the two companies, one has a full address and the other only street
    // and city.
    const QList<QJsonObject> customers{
        {{"name", "محمد الأحمدي"}, {"phone", "0551234567"}, {"customer_type", "individual"}, {"stamps", 7}},
        {{"name", "هند السبيعي"}, {"phone", "0569876543"}, {"customer_type", "individual"}, {"stamps", 10}},
        {{"name", "عمر باعشن"}, {"phone", "0501112233"}, {"customer_type", "individual"}, {"stamps", 2}},
        {{"name", "شركة الأفق للتجارة"},
         {"legal_name", "شركة الأفق للتجارة المحدودة"},
         {"phone", "0122223333"},
         {"customer_type", "corporate"},
         {"vat_number", "300987654300003"},
         {"cr_number", "4030987654"},
         {"addr_street", "طريق المدينة"},
         {"addr_building", "1234"},
         {"addr_district", "حي الشاطئ"},
         {"addr_city", "جدة"},
         {"addr_postal", "23511"}},
        {{"name", "مؤسسة الندى"},
         {"legal_name", "مؤسسة الندى للخدمات"},
         {"phone", "0114445555"},
         {"customer_type", "corporate"},
         {"vat_number", "311223344500003"},
         {"addr_street", "شارع العليا"},
         {"addr_city", "الرياض"}},
    };
    tables::insert(db, *findTable("customers"), tenant, customers, {}, false);

    return QJsonObject{{"email", QString::fromLatin1(kDemoEmail)}, {"password", password}, {"pin", adminPin.pin},
                       {"tenant_id", tenant}, {"employees", shown}};
}

// Writes finished orders straight into the table, without going through a sale. Does nothing when
// the demo was not seeded or `count` is not positive.
void seedDemoOrders(Db &db, int count)
{
    const auto demo = db.one(QStringLiteral("SELECT value FROM meta WHERE key = 'demo_tenant'"));
    if (!demo || count <= 0)
        return;
    const QString tenant = sqlText((*demo)[0]);
    const auto last = db.one(QStringLiteral("SELECT MAX(invoice_seq) FROM t_orders WHERE tenant_id = ?"), {tenant});
    // MAX over no orders gives a row holding null, which sqlInt turns into 0, so numbering starts
    // at 1. A repeated call goes on after the highest number.
    const qint64 first = (last ? sqlInt((*last)[0]) : 0) + 1;
    // One line shared by all the orders, whose 11.5 matches the amounts below: a subtotal of 10
    // plus 1.5 tax at 15%.
    const QJsonArray items{QJsonObject{{"product_id", "seed"}, {"name", "صنف"}, {"quantity", 1}, {"price", 11.5}, {"total", 11.5}}};
    // Batches of 1000 bound the rows held in memory. With `first` at 251 and `count` at 2500, they
    // cover 251 to 1250, 1251 to 2250 and 2251 to 2750.
    for (int from = 0; from < count; from += 1000) {
        QList<QJsonObject> rows;
        for (qint64 seq = first + from; seq < first + std::min(from + 1000, count); ++seq)
            rows.append(QJsonObject{{"invoice_no", QStringLiteral("INV-%1").arg(seq, 8, 10, QLatin1Char('0'))},
                                    {"invoice_seq", seq},
                                    {"daily_order_number", seq - first + 1},
                                    {"invoiced_at", tables::now()},
                                    {"total", 11.5},
                                    {"subtotal", 10},
                                    {"tax_amount", 1.5},
                                    {"items", items},
                                    {"payment_method", "cash"},
                                    {"status", "completed"},
                                    {"zatca_status", "pending"},
                                    {"source", "pos"}});
        tables::insert(db, *findTable("orders"), tenant, rows, {}, false);
    }
    // The day's order count is taken again at the next sale.
    db.execute(QStringLiteral("DELETE FROM order_day_counters WHERE tenant_id = ?"), {tenant});
}
