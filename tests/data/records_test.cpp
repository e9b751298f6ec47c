/*
 * Builds the record types from JSON rows and checks what they make of missing, blank, null and
 * mistyped fields. A row goes through map() into a constructor or Seller::from, and the tests then
 * read the typed result. Product also works out a UnitPrice in whole halalas and is the source of
 * ProductSearchKeys, which tillMatches searches for the till's query. Customer reports which
 * details a business buyer still lacks, and CartLine switches a line between its product's price
 * and free.
 */
#include "data/models.h"
#include "data/product_search.h"

#include <gtest/gtest.h>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace {

// Parses one row and reports broken JSON as a failure that names the text. Without the check a
// typing error would yield an empty object, and rows that expect defaults would pass by accident.
QJsonObject map(const char *json)
{
    QJsonParseError error;
    const QJsonObject m = QJsonDocument::fromJson(json, &error).object();
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return m;
}

TEST(Product, Names)
{
    // name_ar wins unless it is missing, null or nothing but spaces; then name is used, and last
    // the fixed word. The trimming serves only that test: the chosen name keeps its spaces, as the
    // second row shows.
    struct Row { const char *json; const char *display; };
    for (const Row &r : std::initializer_list<Row>{
             {R"({"name_ar":"قهوة","name":"Coffee"})", "قهوة"},
             {R"({"name_ar":" قهوة ","name":"Coffee"})", " قهوة "},
             {R"({"name_ar":"   ","name":"Coffee"})", "Coffee"},
             {R"({"name_ar":null,"name":"Coffee"})", "Coffee"},
             {R"({"name_ar":""})", "صنف"},
             {R"({})", "صنف"}})
        EXPECT_EQ(Product(map(r.json)).displayName, QString::fromUtf8(r.display)) << r.json;
    EXPECT_FALSE(Product(map("{}")).name.has_value());
    // A missing id becomes the text "null", not an empty string, so it cannot be recognised by
    // isEmpty().
    EXPECT_EQ(Product(map("{}")).id, u"null"_s);
}

TEST(Product, FieldsAndDefaults)
{
    // Numbers and texts are deliberately mixed up: "10" must read as the number 10, and the number
    // 628100 as a text. The two flags fall back in opposite directions when the value is not a
    // real boolean.
    const Product p(map(R"({"id":"p1","base_price":"10","tax_inclusive":"true","is_active":0,"track_inventory":true,
        "stock_quantity":"3.5","min_stock_alert":0,"cost_price":6.25,"sort_order":"4","barcode":628100,
        "category_id":"c1","sku":null,"image_url":"/img/p1.png"})"));
    EXPECT_EQ(p.id, u"p1"_s);
    EXPECT_EQ(p.basePrice, 10.0);
    EXPECT_FALSE(p.taxInclusive); // only a real true counts
    EXPECT_TRUE(p.isActive);      // only a real false hides a product
    EXPECT_TRUE(p.trackInventory);
    EXPECT_EQ(p.stockQuantity, 3.5);
    // A stored 0 is a value of its own and must not be taken for a missing one; null and an absent
    // field give 5.
    EXPECT_EQ(p.minStockAlert, 0.0);
    EXPECT_EQ(p.costPrice, 6.25);
    EXPECT_EQ(p.sortOrder, 4);
    EXPECT_EQ(p.barcode, u"628100"_s);
    EXPECT_EQ(p.categoryId, u"c1"_s);
    EXPECT_FALSE(p.sku.has_value());
    EXPECT_EQ(p.imageUrl, u"/img/p1.png"_s);
    // A row read back from its stored text is the same row; a row changed in any field is another.
    const QJsonObject row = map(R"({"id":"p1","name_ar":"قهوة","stock_quantity":3})");
    EXPECT_EQ(Product::fromText(productText(row)).rowHash, Product(row).rowHash);
    // One row changes a number, one the id, and the last merely adds a field, so the hash must
    // react to added fields as well as changed ones.
    for (const char *other : {R"({"id":"p1","name_ar":"قهوة","stock_quantity":4})", R"({"id":"p2","name_ar":"قهوة","stock_quantity":3})",
                              R"({"id":"p1","name_ar":"قهوة","stock_quantity":3,"sku":"A"})"})
        EXPECT_NE(Product(map(other)).rowHash, Product(row).rowHash) << other;

    const Product bare(map("{}"));
    EXPECT_EQ(bare.minStockAlert, 5.0);
    EXPECT_TRUE(bare.isActive);
    EXPECT_FALSE(bare.trackInventory);
    EXPECT_FALSE(Product(map(R"({"is_active":false})")).isActive);
    EXPECT_EQ(Product(map(R"({"min_stock_alert":null})")).minStockAlert, 5.0);
}

TEST(Product, UnitPriceFromTheRow)
{
    // The expected unit holds halalas with tax included, the rate, the category and the exemption
    // code. A price of 10 without tax at 15 percent gives 11.50, so 1150, the same as 11.5 with
    // tax included. A category in the row overrides its tax_rate: "z" with a rate of 15 still
    // gives rate 0. 2.675 is held in binary as slightly less, yet must round up to 268. Under the
    // standard category an exemption code is dropped.
    struct Row { const char *json; UnitPrice unit; };
    const QString oos = u"VATEX-SA-OOS"_s;
    for (const Row &r : std::initializer_list<Row>{
             {R"({"base_price":10,"tax_inclusive":false,"vat_category":"S"})", {1150, 15, VatCategory::standard, std::nullopt}},
             {R"({"base_price":11.5,"tax_inclusive":true})", {1150, 15, VatCategory::standard, std::nullopt}},
             {R"({"base_price":5,"tax_rate":0})", {500, 0, VatCategory::outOfScope, oos}},
             {R"({"base_price":5,"tax_rate":0.0,"vat_category":""})", {500, 0, VatCategory::outOfScope, oos}},
             {R"({"base_price":5,"tax_inclusive":true,"tax_rate":"0"})", {500, 15, VatCategory::standard, std::nullopt}},
             {R"({"base_price":5,"tax_rate":15,"vat_category":"z","vat_exemption_code":"VATEX-SA-32"})",
              {500, 0, VatCategory::zero, u"VATEX-SA-32"_s}},
             {R"({"base_price":2.675,"tax_inclusive":true,"vat_category":"E"})", {268, 0, VatCategory::exempt, std::nullopt}},
             {R"({"base_price":"abc","vat_category":"S","vat_exemption_code":"VATEX-SA-29"})", {0, 15, VatCategory::standard, std::nullopt}}}) {
        const Product p(map(r.json));
        EXPECT_EQ(p.unit(), r.unit) << r.json << " got " << p.unit().halalas << vatCategoryWord(p.unit().vatCategory).toStdString();
    }
    // Without a category, a rate of 0 means out of scope only when it is a JSON number. The text
    // "0" leaves the product at the standard rate, so reading the rate leniently here would take
    // the tax off such products.
    EXPECT_EQ(Product(map(R"({"tax_rate":0})")).vatCategory, VatCategory::outOfScope);
    EXPECT_EQ(Product(map(R"({"tax_rate":"0"})")).vatCategory, VatCategory::standard);
}

// A stored price that cannot be held in exact halalas never throws from a getter: the product is unpriced.
TEST(Product, APriceBeyondExactHalalasIsUnpriced)
{
    struct Row { const char *json; bool priced; };
    for (const Row &r : std::initializer_list<Row>{
             {R"({"base_price":90000000000000})", true},                       // 9e15 halalas, below 2^53
             {R"({"base_price":90071992547410})", false},                      // just above 2^53 halalas
             {R"({"base_price":100000000000000,"tax_inclusive":true})", false},
             {R"({"base_price":-1e300})", false},
             {R"({"base_price":"1e20"})", false},
             {R"({"base_price":"nan"})", false},
             {R"({"base_price":"inf"})", false}}) {
        const Product p(map(r.json));
        EXPECT_EQ(p.price().has_value(), r.priced) << r.json;
        EXPECT_EQ(p.unpriced(), !r.priced) << r.json;
        EXPECT_NO_THROW(p.unit()) << r.json;
        // An unpriced product still hands out a unit of 0 halalas, which looks like a price of
        // zero. Code that must tell the two apart has to ask unpriced() or price().
        if (!r.priced) {
            EXPECT_EQ(p.unit().halalas, 0) << r.json;
        }
    }
}

TEST(ProductSearchKeys, TheTillFindsByLowerCaseTextsAndNeverAcrossTwoOfThem)
{
    const Product p(map(R"({"id":"p1","name_ar":"قهوة عربية","name":"Arabic Coffee","sku":"AC-12","barcode":"62810X"})"));
    const ProductSearchKeys keys(p);
    // A query matches anywhere inside one of the four texts, and an empty one matches the product.
    // The last three rows join the end of one text to the start of the next, such as "coffee" and
    // "ac"; they would be found if the texts were simply strung together.
    struct Row { const char *query; bool found; };
    for (const Row &r : std::initializer_list<Row>{
             {"عربية", true}, {"arabic c", true}, {"ac-1", true}, {"628", true}, {"10X", true}, {"", true},
             {"Arabic", false}, // a till query is lower case already (tillQuery)
             {"10x", false},    // the barcode is searched as stored
             {"tea", false},
             // Where one text ends and the next begins is no match.
             {"عربيةarabic", false}, {"coffeeac", false}, {"12628", false}})
        EXPECT_EQ(tillMatches(p, keys, allCategories(), QString::fromUtf8(r.query)), r.found) << r.query;
    // The text matches, but the product has no category, so a specific one leaves it out. Both
    // conditions must hold.
    EXPECT_FALSE(tillMatches(p, keys, u"c2"_s, u"عربية"_s));
    EXPECT_EQ(keys.displayName(), u"قهوة عربية"_s);
    EXPECT_EQ(keys.name(), u"arabic coffee"_s);
    EXPECT_EQ(keys.sku(), u"ac-12"_s);
    EXPECT_EQ(keys.barcode(), u"62810X"_s);

    const Product bare(map(R"({"id":"p2","name_ar":"شاي"})"));
    const ProductSearchKeys none(bare);
    EXPECT_TRUE(none.name().isEmpty());
    EXPECT_TRUE(none.sku().isEmpty());
    EXPECT_TRUE(none.barcode().isEmpty());
    EXPECT_TRUE(tillMatches(bare, none, allCategories(), u"شا"_s));
    EXPECT_FALSE(tillMatches(bare, none, allCategories(), u"x"_s));
    // Keys made without a product can be read and searched like others; they just hold nothing.
    EXPECT_TRUE(ProductSearchKeys().displayName().isEmpty());
    EXPECT_FALSE(ProductSearchKeys().contains(u"x"));

    // A text from the server carrying the character that ends each text is still found whole, and only so.
    const Product odd(map(R"({"id":"p3","name_ar":"شاي","name":"a\u0000b"})"));
    const ProductSearchKeys marked(odd);
    const QString mark(QChar(0));
    EXPECT_TRUE(marked.contains(QString(u"a"_s + mark + u"b"_s)));
    // The key ends a text with this same character, so the name's end really is followed by it. A
    // query that contains it must still not match there, nor, in the next check, where the name
    // begins.
    EXPECT_FALSE(marked.contains(QString(u"b"_s + mark)));
    EXPECT_FALSE(marked.contains(QString(mark + u"a"_s)));
}

TEST(ProductCategory, Fields)
{
    // Unlike a product, a category falls back to name only when name_ar is empty or missing, not
    // when it is blank, and there is no fixed word at the end: an empty row gives an empty name.
    struct Row { const char *json; const char *name; };
    for (const Row &r : std::initializer_list<Row>{
             {R"({"name_ar":"مشروبات","name":"Drinks"})", "مشروبات"},
             {R"({"name_ar":"  ","name":"Drinks"})", "  "}, // spaces are kept
             {R"({"name_ar":"","name":"Drinks"})", "Drinks"},
             {R"({"name":"Drinks"})", "Drinks"},
             {R"({})", ""}})
        EXPECT_EQ(ProductCategory(map(r.json)).name, QString::fromUtf8(r.name)) << r.json;
    const ProductCategory c(map(R"({"id":3,"is_active":null,"sort_order":2.9})"));
    EXPECT_EQ(c.id, u"3"_s);
    // A null flag counts as active here too; just a real false switches a category off. The sort
    // order below cuts 2.9 to 2 instead of rounding it.
    EXPECT_TRUE(c.isActive);
    EXPECT_EQ(c.sortOrder, 2);
    EXPECT_FALSE(ProductCategory(map(R"({"is_active":false})")).isActive);
}

TEST(Customer, NamesAndCompany)
{
    // A non-empty legal name takes the place of the name but does not make the customer a company.
    // A corporate type does, and so does a VAT or registration number that is present, even as an
    // empty text; a null number does not.
    struct Row { const char *json; const char *display; bool company; };
    for (const Row &r : std::initializer_list<Row>{
             {R"({"name":"أحمد"})", "أحمد", false},
             {R"({"name":"أحمد","customer_type":"individual"})", "أحمد", false},
             {R"({"name":"أحمد","legal_name":"شركة النور"})", "شركة النور", false},
             {R"({"name":"أحمد","legal_name":""})", "أحمد", false},
             {R"({"name":"أحمد","customer_type":"corporate"})", "أحمد", true},
             {R"({"name":"أحمد","vat_number":""})", "أحمد", true},
             {R"({"name":"أحمد","cr_number":"1010"})", "أحمد", true},
             {R"({"name":"أحمد","vat_number":null})", "أحمد", false},
             {R"({})", "", false}}) {
        const Customer c(map(r.json));
        EXPECT_EQ(c.displayName(), QString::fromUtf8(r.display)) << r.json;
        EXPECT_EQ(c.isCompany(), r.company) << r.json;
    }
    const Customer c(map(R"({"id":"c9","phone":"0501234567","stamps":"7"})"));
    EXPECT_EQ(c.id, u"c9"_s);
    EXPECT_EQ(c.phone, u"0501234567"_s);
    // The row has no customer_type, so this is the default.
    EXPECT_EQ(c.customerType, u"individual"_s);
    EXPECT_EQ(c.stamps, 7);
}

TEST(Customer, B2bMissing)
{
    const QString id = u"الرقم الضريبي أو السجل التجاري"_s;
    const QString street = u"الشارع"_s, building = u"رقم المبنى"_s;
    const QString district = u"الحي"_s, city = u"المدينة"_s;
    const QString postal = u"الرمز البريدي"_s;
    // A complete buyer, then one field changed per row.
    const QJsonObject full = map(R"({"vat_number":"300000000000003","addr_street":"طريق الملك فهد",
        "addr_building":"1234","addr_district":"العليا","addr_city":"الرياض","addr_postal":"12211"})");
    // One field of the complete buyer to replace, its new value, and the labels expected to be
    // reported after that.
    struct Row { const char *key; QJsonValue value; QStringList missing; };
    // The building number must be exactly four ASCII digits and the postal code five, while the
    // other address fields need only be more than spaces. Spaces around a number are tolerated and
    // a JSON number is read as text, so " 1234 " and 1234 both pass, but Arabic-Indic digits do
    // not.
    const QList<Row> rows{
        {"", {}, {}},
        {"vat_number", QJsonValue::Undefined, {id}},
        {"vat_number", QJsonValue::Null, {id}},
        {"vat_number", "", {id}},    // a blank number is no buyer id
        {"vat_number", "   ", {id}},
        {"addr_street", " ", {street}},
        {"addr_street", QJsonValue::Undefined, {street}},
        {"addr_building", "123", {building}},
        {"addr_building", "12345", {building}},
        {"addr_building", "12a4", {building}},
        {"addr_building", " 1234 ", {}},
        {"addr_building", 1234, {}},
        {"addr_building", u"١٢٣٤"_s, {building}},
        {"addr_district", "", {district}},
        {"addr_city", QJsonValue::Null, {city}},
        {"addr_postal", "1221", {postal}},
        {"addr_postal", "122111", {postal}},
        {"addr_postal", "12211", {}},
    };
    for (const Row &r : rows) {
        QJsonObject m = full;
        // The empty key leaves the buyer complete. Undefined takes the field out of the row, which
        // is a separate case from storing a null in it.
        if (*r.key) {
            if (r.value.isUndefined())
                m.remove(r.key);
            else
                m.insert(r.key, r.value);
        }
        EXPECT_EQ(Customer(m).b2bMissing(), r.missing) << r.key << " " << r.value.toString().toStdString();
    }
    // With only a commercial registration number the buyer id is there; a blank one with a blank VAT is not.
    QJsonObject cr = full;
    cr.remove("vat_number");
    cr.insert("cr_number", "1010101010");
    EXPECT_TRUE(Customer(cr).b2bMissing().isEmpty());
    // A number of spaces and an empty one make this customer a company by isCompany(), yet neither
    // serves as a buyer id. The two methods judge blanks differently, so one cannot stand in for
    // the other.
    cr.insert("cr_number", " ");
    cr.insert("vat_number", "");
    EXPECT_EQ(Customer(cr).b2bMissing(), QStringList{id});
    // Nothing at all: every label, in form order.
    EXPECT_EQ(Customer(map("{}")).b2bMissing(), (QStringList{id, street, building, district, city, postal}));
}

TEST(Seller, From)
{
    const Seller s = Seller::from(map(R"({"name":"مقهى","vat_number":"300000000000003","cr_number":"1010",
        "address":"الرياض","phone":null,"logo_url":"/logo.png"})"));
    EXPECT_EQ(s.name, u"مقهى"_s);
    EXPECT_EQ(s.vatNumber, u"300000000000003"_s);
    EXPECT_EQ(s.crNumber, u"1010"_s);
    EXPECT_EQ(s.address, u"الرياض"_s);
    // A null is read as absent, just like a field that is not in the row.
    EXPECT_FALSE(s.phone.has_value());
    EXPECT_EQ(s.logoUrl, u"/logo.png"_s);
    const Seller none = Seller::from(map("{}"));
    // The name and VAT number are plain texts that turn empty when missing, while the other fields
    // are optional and keep "absent" apart from "empty". QString compares a null text and an empty
    // one as equal, so these checks accept either.
    EXPECT_EQ(none.name, QString());
    EXPECT_EQ(none.vatNumber, QString());
    EXPECT_FALSE(none.crNumber.has_value());
    const Seller unknown;
    EXPECT_TRUE(unknown.name.isEmpty() && unknown.vatNumber.isEmpty() && !unknown.logoUrl);
}

TEST(Branch, Fields)
{
    EXPECT_EQ(Branch(map(R"({"id":"b1","name":"العليا"})")).name, u"العليا"_s);
    const Branch bare(map("{}"));
    // A branch without an id gets the text "null", as a product does, and a missing name is
    // replaced by a fixed word so that there is something to show.
    EXPECT_EQ(bare.id, u"null"_s);
    EXPECT_EQ(bare.name, u"فرع"_s);
}

TEST(OpenShift, Getters)
{
    // The counters arrive as texts here and must still read as numbers.
    const OpenShift s{map(R"({"id":"s1","orders":"12","opening_cash":"200.5","start_time":"2025-03-06T05:00:00.000Z",
        "opened_by":"منى"})")};
    EXPECT_EQ(s.id(), u"s1"_s);
    EXPECT_EQ(s.orders(), 12);
    EXPECT_EQ(s.openingCash(), 200.5);
    ASSERT_TRUE(s.startTime().has_value());
    // QDateTime compares moments in time, not time zones, so a result held in local time would
    // pass as well.
    EXPECT_EQ(*s.startTime(), QDateTime(QDate(2025, 3, 6), QTime(5, 0), Qt::UTC));
    EXPECT_EQ(s.openedBy(), u"منى"_s);
    const OpenShift bad{map(R"({"start_time":"soon"})")};
    // A time that cannot be read gives none instead of an invalid QDateTime, so a caller needs
    // just the one check.
    EXPECT_FALSE(bad.startTime().has_value());
    EXPECT_EQ(bad.id(), u"null"_s);
    EXPECT_EQ(bad.orders(), 0);
}

TEST(CartLine, FreeAndBack)
{
    const UnitPrice base{1150, 15, VatCategory::standard, std::nullopt};
    const UnitPrice exempt{700, 0, VatCategory::exempt, u"VATEX-SA-29"_s};
    // Making a line free sets its halalas to 0 but keeps the rate, category and exemption code, so
    // the line can still be placed under the right tax category. The exempt price is there to show
    // that the code survives too.
    for (const UnitPrice &p : {base, exempt}) {
        CartLine line{"p1", "قهوة", p, p, 2, false, std::nullopt, std::nullopt};
        line.setFree(true);
        EXPECT_TRUE(line.free);
        EXPECT_EQ(line.unit, (UnitPrice{0, p.taxRate, p.vatCategory, p.vatExemptionCode}));
        line.setFree(false);
        EXPECT_FALSE(line.free);
        EXPECT_EQ(line.unit, p);
    }
    // A line with a price in force other than the product's goes back to the product's price.
    CartLine changed{"p1", "قهوة", exempt, base, 1, false, std::nullopt, std::nullopt};
    changed.setFree(true);
    EXPECT_EQ(changed.unit.vatCategory, VatCategory::standard);
    changed.setFree(false);
    EXPECT_EQ(changed.unit, base);
}

} // namespace
