// The seeded demo café holds what the till and the back-office screens need to show something real.
#include "bo_suite.h"

#include <QRegularExpression>
#include <QSet>

namespace {

class DemoTenant : public BackOfficeSuite {};

// Digits at even indexes weigh 1, those at odd indexes 3, and the last digit fills the sum up to a
// multiple of 10. For 6280000000017 the sum is 6 + 6 + 8 + 3 = 23, so the check digit is 7.
bool validEan13(const QString &code)
{
    // Makes sure that code[12] exists and that digitValue never gives -1 below.
    if (!QRegularExpression("^\\d{13}$").match(code).hasMatch())
        return false;
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += code[i].digitValue() * (i % 2 ? 3 : 1);
    // The outer % 10 is for sums that already end in 0: 10 - 0 would give 10, which is no digit.
    return (10 - sum % 10) % 10 == code[12].digitValue();
}

TEST_F(DemoTenant, CatalogueSellerBranchesPeople)
{
    const QJsonArray products = get("/rest/v1/products?select=*").body.toArray();
    const QJsonArray categories = get("/rest/v1/product_categories?select=id,name_ar&order=sort_order.asc").body.toArray();
    EXPECT_GE(products.size(), 25);
    EXPECT_EQ(categories.size(), 5);
    QSet<QString> vat, categoryIds, usedCategories;
    for (const QJsonValue &c : categories)
        categoryIds.insert(c.toObject().value("id").toString());
    for (const QJsonValue &v : products) {
        const QJsonObject p = v.toObject();
        EXPECT_TRUE(validEan13(p.value("barcode").toString())) << p.value("barcode").toString().toStdString();
        EXPECT_FALSE(p.value("name_ar").toString().isEmpty());
        const QString cat = p.value("vat_category").toString();
        vat.insert(cat);
        // An exemption code is missing exactly when the category is S; the same split decides
        // between 15 and 0 percent below.
        EXPECT_EQ(p.value("vat_exemption_code").isNull(), cat == "S") << p.value("name").toString().toStdString();
        EXPECT_EQ(p.value("tax_rate").toDouble(), cat == "S" ? 15.0 : 0.0);
        usedCategories.insert(p.value("category_id").toString());
    }
    EXPECT_EQ(vat, (QSet<QString>{"S", "Z", "E", "O"}));
    // Equality checks both directions: no category is empty, and no product names an unknown
    // category or none at all.
    EXPECT_EQ(usedCategories, categoryIds);
    EXPECT_GT(get("/rest/v1/products?select=id&track_inventory=eq.true&stock_quantity=lte.5").body.toArray().size(), 0)
        << "some stock is low or out";

    // With no settings row this becomes an empty object, and the patterns below fail on its empty
    // texts.
    const QJsonObject seller = get("/rest/v1/app_settings?select=*").body.toArray().at(0).toObject();
    EXPECT_TRUE(QRegularExpression("^3\\d{13}3$").match(seller.value("vat_number").toString()).hasMatch());
    EXPECT_TRUE(QRegularExpression("^\\d{10}$").match(seller.value("cr_number").toString()).hasMatch());
    EXPECT_EQ(seller.value("industry_type").toString(), "cafe");
    EXPECT_EQ(get("/rest/v1/branches?select=id").body.toArray().size(), 2);

    QSet<QString> roles;
    for (const QJsonValue &e : get("/rest/v1/employee_profiles?select=role,is_active").body.toArray())
        roles.insert(e.toObject().value("role").toString());
    // Other roles may exist as well; only these have to be present.
    for (const char *role : {"branch_manager", "cashier", "waiter", "kitchen", "accountant", "inventory_manager"})
        EXPECT_TRUE(roles.contains(role)) << role;
    EXPECT_EQ(get("/rest/v1/customers?select=id&customer_type=eq.corporate&vat_number=not.is.null").body.toArray().size(), 2);
    EXPECT_GE(get("/rest/v1/customers?select=id&stamps=gt.0").body.toArray().size(), 2);
}

} // namespace
