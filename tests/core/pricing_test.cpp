/*
 * Pins the money arithmetic by worked figures: rounding, VAT category and unit price first, then
 * the document totals built on them, then credit notes that give an invoice back in parts. Amounts
 * go in and come out as riyals in doubles but are compared as whole halalas through h, which also
 * fails a result that is not exactly a halala amount. The tables hold fixed numbers, so a changed
 * rounding rule shows there. The test of fully returned invoices takes docTotals itself as the
 * reference, so it proves only that notes and invoice agree.
 */
#include "core/pricing.h"

#include <gtest/gtest.h>
#include <QJsonValue>
#include <QMap>
#include <array>
#include <random>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

using Code = std::optional<QString>;

// Halalas of a result amount; every result must be a whole number of halalas.
int64_t h(double riyals)
{
    const int64_t v = toHalala(riyals);
    // A sum such as 0.1 + 0.2 rounds to 30 halalas yet differs from 30 / 100.0, so an amount left
    // over from double arithmetic fails here. The check does not stop the test, and the rounded
    // value is still returned for the caller's comparison.
    EXPECT_EQ(static_cast<double>(v) / 100.0, riyals) << "not a whole halala: " << riyals;
    return v;
}

// The price already holds the VAT, so 11.50 is charged as 1150 halalas whatever the category; the
// category only decides how much of it is tax.
UnitPrice inclusive(double price, const char *cat = "S", Code code = std::nullopt)
{
    return unitPrice(price, true, vatCategoryOf(QString::fromLatin1(cat), std::nullopt), code);
}

TEST(Pricing, ToHalala)
{
    struct Row { double in; int64_t out; };
    // Halves round away from zero by the decimal as written. The double nearest 1.005 lies just
    // below it, so a plain multiplication by 100 and rounding would give 100 and not 101.
    for (const Row &r : std::initializer_list<Row>{
             {1.005, 101}, {-1.005, -101}, {0.125, 13}, {-0.125, -13}, {0.1 + 0.2, 30}, {2.675, 268},
             {-2.675, -268}, {0.0, 0}, {-0.0, 0}, {0.004, 0}, {0.005, 1}, {-0.005, -1}, {12.99, 1299},
             {1e6, 100000000}, {-0.01, -1}})
        EXPECT_EQ(toHalala(r.in), r.out) << r.in;
    // Amounts that fit no 64-bit count of halalas are refused instead of converted, since such a
    // cast has no defined result.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e300})
        EXPECT_THROW(toHalala(bad), std::out_of_range) << bad;
}

TEST(Pricing, Rdiv)
{
    struct Row { int64_t a, b, out; };
    // Halves go away from zero on both sides: 5 / 2 is 3 and -5 / 2 is -3. The rows at the limits
    // rule out adding half the divisor before dividing, which would overflow at INT64_MAX.
    for (const Row &r : std::initializer_list<Row>{
             {5, 2, 3}, {-5, 2, -3}, {7, 2, 4}, {4, 3, 1}, {-4, 3, -1}, {5, 3, 2}, {-5, 3, -2}, {0, 7, 0},
             {149, 100, 1}, {150, 100, 2}, {-150, 100, -2}, {-149, 100, -1}, {9, 1, 9},
             {INT64_MAX, 2, INT64_MAX / 2 + 1}, {INT64_MIN, 2, INT64_MIN / 2}, {INT64_MIN + 1, 2, INT64_MIN / 2}})
        EXPECT_EQ(rdiv(r.a, r.b), r.out) << r.a << "/" << r.b;
    // The divisor must be positive; a negative one is refused like zero, not folded into the sign
    // of the result.
    EXPECT_THROW(rdiv(1, 0), std::domain_error);
    EXPECT_THROW(rdiv(1, -2), std::domain_error);
}

TEST(Pricing, VatCategoryOf)
{
    struct Row { Code cat; std::optional<double> rate; const char *out; };
    // A known letter, trimmed and in either case, wins over the rate: "S" at rate 0 stays S and
    // "e" at 15 stays E. Only without a known letter does the rate decide, where zero, also -0.0,
    // gives O and another rate or none gives S.
    for (const Row &r : std::initializer_list<Row>{
             {u" z "_s, std::nullopt, "Z"}, {u"e"_s, 15.0, "E"},
             {u"S"_s, 0.0, "S"}, {u"o"_s, std::nullopt, "O"},
             {u"X"_s, 0.0, "O"}, {u"X"_s, 15.0, "S"}, {u""_s, 0.0, "O"},
             {std::nullopt, std::nullopt, "S"}, {std::nullopt, 0.0, "O"}, {std::nullopt, -0.0, "O"},
             {std::nullopt, 5.0, "S"}, {u"SZ"_s, std::nullopt, "S"}})
        EXPECT_EQ(vatCategoryWord(vatCategoryOf(r.cat, r.rate)), QString::fromLatin1(r.out)) << r.cat.value_or("<none>").toStdString();
}

TEST(Pricing, UnitPrice)
{
    struct Row { double price; bool incl; Code cat; Code code; UnitPrice out; };
    const QString oos = u"VATEX-SA-OOS"_s;
    // The result is the charge per unit with VAT in it. For 0.99 without VAT the tax is rdiv(99 *
    // 15, 100) = 15 (14.85), so the unit costs 114. A standard unit drops any exemption code, an
    // out-of-scope one without a code gets the OOS code, and zero-rated and exempt units keep what
    // they were given, also none.
    for (const Row &r : std::initializer_list<Row>{
             {10.00, false, u"S"_s, std::nullopt, {1150, 15, VatCategory::standard, std::nullopt}},
             {0.99, false, u"S"_s, std::nullopt, {114, 15, VatCategory::standard, std::nullopt}},
             {11.50, true, u"S"_s, std::nullopt, {1150, 15, VatCategory::standard, std::nullopt}},
             {0.03, false, std::nullopt, std::nullopt, {3, 15, VatCategory::standard, std::nullopt}}, // 0.45 halala rounds away
             {0.10, false, std::nullopt, std::nullopt, {12, 15, VatCategory::standard, std::nullopt}}, // 1.5 rounds up
             {5.00, false, u"Z"_s, std::nullopt, {500, 0, VatCategory::zero, std::nullopt}},
             {5.00, false, u"Z"_s, u"VATEX-SA-32"_s, {500, 0, VatCategory::zero, u"VATEX-SA-32"_s}},
             {5.00, true, u"E"_s, std::nullopt, {500, 0, VatCategory::exempt, std::nullopt}},
             {2.00, false, u"o"_s, std::nullopt, {200, 0, VatCategory::outOfScope, oos}},
             {2.00, false, u"O"_s, u"VATEX-SA-X"_s, {200, 0, VatCategory::outOfScope, u"VATEX-SA-X"_s}},
             {3.00, true, u"S"_s, u"VATEX-SA-29"_s, {300, 15, VatCategory::standard, std::nullopt}},
             {-10.00, false, u"S"_s, std::nullopt, {-1150, 15, VatCategory::standard, std::nullopt}},
             {0.0, false, u"S"_s, std::nullopt, {0, 15, VatCategory::standard, std::nullopt}}}) {
        const UnitPrice u = unitPrice(r.price, r.incl, vatCategoryOf(r.cat, std::nullopt), r.code);
        EXPECT_EQ(u, r.out) << r.price << " " << r.cat.value_or("<none>").toStdString() << " got " << u.halalas
                            << " " << vatCategoryWord(u.vatCategory).toStdString();
    }
}

// Riyals, in the order in which the rows fill them. The rounding is what the total has beyond
// subtotal and VAT: 12.99 splits into 11.30 and 1.70, which makes 13.00, so it is -0.01.
struct Expect {
    double linesNet, discount, discountNet, subtotal, vat, total, rounding;
};

// Both sides are turned into halalas, so the comparison is between integers, while h still checks
// that the result side is a whole halala.
void expectTotals(const DocTotals &t, const Expect &e)
{
    EXPECT_EQ(h(t.linesNet), toHalala(e.linesNet));
    EXPECT_EQ(h(t.discount), toHalala(e.discount));
    EXPECT_EQ(h(t.discountNet), toHalala(e.discountNet));
    EXPECT_EQ(h(t.subtotal), toHalala(e.subtotal));
    EXPECT_EQ(h(t.vat), toHalala(e.vat));
    EXPECT_EQ(h(t.total), toHalala(e.total));
    EXPECT_EQ(h(t.rounding), toHalala(e.rounding));
}

TEST(DocTotals, WorkedExamples)
{
    struct Row { const char *name; QList<PriceLine> lines; double discount; Expect e; };
    // The net is rounded per unit and then multiplied: 4.50 gives 391, two units 782, VAT 117
    // (117.3), and 1 halala is left for rounding. With 1.00 off 2 x 11.50 the net share is
    // rdiv(10000, 115) = 87, the taxable amount 2000 - 87 = 1913 and the VAT 287. A discount that
    // is negative or reaches the gross is dropped altogether, not cut down to fit.
    const QList<Row> rows{
        {"2 x 11.50", {{2, inclusive(11.50)}}, 0, {20.00, 0, 0, 20.00, 3.00, 23.00, 0}},
        {"2 x 11.50 less 1.00", {{2, inclusive(11.50)}}, 1.00, {20.00, 1.00, 0.87, 19.13, 2.87, 22.00, 0}},
        {"2 x 4.50", {{2, inclusive(4.50)}}, 0, {7.82, 0, 0, 7.82, 1.17, 9.00, 0.01}},
        {"1 x 12.99", {{1, inclusive(12.99)}}, 0, {11.30, 0, 0, 11.30, 1.70, 12.99, -0.01}},
        {"exclusive 10.00", {{3, unitPrice(10.00, false, VatCategory::standard, std::nullopt)}}, 0,
         {30.00, 0, 0, 30.00, 4.50, 34.50, 0}},
        {"empty", {}, 5.00, {0, 0, 0, 0, 0, 0, 0}},
        {"only zero and negative quantities", {{0, inclusive(5)}, {-3, inclusive(5)}}, 1.00, {0, 0, 0, 0, 0, 0, 0}},
        {"negative discount", {{2, inclusive(11.50)}}, -1.00, {20.00, 0, 0, 20.00, 3.00, 23.00, 0}},
        {"discount equal to gross", {{2, inclusive(11.50)}}, 23.00, {20.00, 0, 0, 20.00, 3.00, 23.00, 0}},
        {"discount above gross", {{2, inclusive(11.50)}}, 30.00, {20.00, 0, 0, 20.00, 3.00, 23.00, 0}},
        {"only a free line with a discount", {{1, inclusive(0)}}, 1.00, {0, 0, 0, 0, 0, 0, 0}},
        {"negative price line", {{1, inclusive(-11.50)}}, 0, {-10.00, 0, 0, -10.00, -1.50, -11.50, 0}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const DocTotals t = docTotals(r.lines, r.discount);
        expectTotals(t, r.e);
    }
    EXPECT_TRUE(docTotals({}, 0).groups.isEmpty());
    // Lines without a positive quantity leave no group behind, unlike a free line, which keeps its
    // own.
    EXPECT_TRUE(docTotals({{0, inclusive(5)}, {-1, inclusive(5)}}, 0).groups.isEmpty());
}

// 2 x 11.50 "S", 1 x 5.00 "Z", 1 x 7.00 "E" VATEX-SA-29; G = 35.00.
QList<PriceLine> threeGroups()
{
    return {{2, inclusive(11.50)}, {1, inclusive(5.00, "Z")}, {1, inclusive(7.00, "E", u"VATEX-SA-29"_s)}};
}

TEST(DocTotals, ThreeGroupsShareTheDiscountProRata)
{
    const DocTotals t = docTotals(threeGroups(), 4.00);
    // S takes rdiv(400 * 2300, 3500) = 263, E takes 80, and Z, the last group, the remaining 57.
    // Only the share of S holds VAT: its net is rdiv(26300, 115) = 229, so 2000 - 229 = 1771 is
    // taxable at 266, and the net discount is 229 + 80 + 57 = 366.
    expectTotals(t, {32.00, 4.00, 3.66, 28.34, 2.66, 31.00, 0});
    ASSERT_EQ(t.groups.size(), 3);
    struct G { const char *cat; Code code; int rate; double discount, taxable, tax; };
    const QList<G> want{{"S", std::nullopt, 15, 2.63, 17.71, 2.66},
                        {"E", u"VATEX-SA-29"_s, 0, 0.80, 6.20, 0},
                        {"Z", std::nullopt, 0, 0.57, 4.43, 0}};
    // Compared by position, so the order of the groups is checked too: E comes before Z although
    // the cart lists Z first.
    for (qsizetype i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(vatCategoryWord(t.groups[i].category), QString::fromLatin1(want[i].cat));
        EXPECT_EQ(t.groups[i].code, want[i].code);
        EXPECT_EQ(t.groups[i].rate, want[i].rate);
        EXPECT_EQ(h(t.groups[i].discount), toHalala(want[i].discount));
        EXPECT_EQ(h(t.groups[i].taxable), toHalala(want[i].taxable));
        EXPECT_EQ(h(t.groups[i].tax), toHalala(want[i].tax));
    }
}

TEST(DocTotals, DiscountAtTheGrossEdge)
{
    const DocTotals refused = docTotals(threeGroups(), 35.00);
    EXPECT_EQ(h(refused.discount), 0);
    EXPECT_EQ(h(refused.total), 3500);
    for (const TaxGroup &g : refused.groups)
        EXPECT_EQ(h(g.discount), 0);

    // One halala below the gross is still a valid discount, so the limit lies exactly at the
    // gross.
    const DocTotals nearly = docTotals(threeGroups(), 34.99);
    EXPECT_EQ(h(nearly.discount), 3499);
    EXPECT_EQ(h(nearly.total), 1);
    // S: rdiv(3499 * 2300, 3500) = 2299, E: rdiv(3499 * 700, 3500) = 700, Z takes the rest: 500.
    ASSERT_EQ(nearly.groups.size(), 3);
    EXPECT_EQ(h(nearly.groups[0].discount), 2299);
    EXPECT_EQ(h(nearly.groups[1].discount), 700);
    EXPECT_EQ(h(nearly.groups[2].discount), 500);
    // In S the net share is rdiv(229900, 115) = 1999 of 2000, which leaves 1 halala taxable, and
    // its tax rounds to 0. E and Z are used up, so that halala is the whole total.
    EXPECT_EQ(h(nearly.subtotal) + h(nearly.vat) + h(nearly.rounding), 1);
}

TEST(DocTotals, GroupOrderAndKeys)
{
    // First seen order O, Z, E(29), S, E(none), E(""), O(other code): sorted S, E(none/""), E(29), O(OOS), O(X), Z.
    const DocTotals t = docTotals({{1, inclusive(1, "O")},
                                   {1, inclusive(1, "Z")},
                                   {1, inclusive(1, "E", u"VATEX-SA-29"_s)},
                                   {1, inclusive(1, "S")},
                                   {1, inclusive(1, "E")},
                                   {2, inclusive(1, "E", QString(""))},
                                   {1, inclusive(1, "O", u"VATEX-SA-X"_s)}},
                                  0);
    QStringList got;
    for (const TaxGroup &g : t.groups)
        got << vatCategoryWord(g.category) + u'|' + g.code.value_or(u"<none>"_s);
    EXPECT_EQ(got, (QStringList{"S|<none>", "E|<none>", "E|VATEX-SA-29", "O|VATEX-SA-OOS", "O|VATEX-SA-X", "Z|<none>"}));
    // The absent and the empty code share one group, named by its first line.
    EXPECT_EQ(h(t.groups[1].taxable), 300);
}

TEST(DocTotals, FreeLineKeepsItsGroupWithZeroAmounts)
{
    // Quantity, not price, brings a line into the totals: three free units add nothing to the
    // amounts but still put their category and code among the groups.
    UnitPrice freeE{0, 0, VatCategory::exempt, u"VATEX-SA-29"_s};
    const DocTotals none = docTotals({{2, inclusive(11.50)}, {3, freeE}}, 0);
    ASSERT_EQ(none.groups.size(), 2);
    EXPECT_EQ(none.groups[1].category, VatCategory::exempt);
    EXPECT_EQ(h(none.groups[1].taxable), 0);
    EXPECT_EQ(h(none.total), 2300);

    // As the last group it takes the remainder of the rounded shares: 1.01 * 2300 / 2300 leaves nothing.
    const DocTotals discounted = docTotals({{2, inclusive(11.50)}, {3, freeE}}, 1.01);
    EXPECT_EQ(h(discounted.groups[0].discount), 101);
    EXPECT_EQ(h(discounted.groups[1].discount), 0);
    EXPECT_EQ(h(discounted.total), 2199);
}

TEST(DocTotals, VatMethodSwitchesWithADiscount)
{
    // Three lines of 4.50: per line net 391 and VAT rdiv(15 * 391, 100) = 59, three times 177;
    // with any discount the tax is taken once on the group's taxable amount.
    const QList<PriceLine> lines{{1, inclusive(4.50)}, {1, inclusive(4.50)}, {1, inclusive(4.50)}};
    // Without a discount the line figures add up exactly: 1173 + 177 is the 1350 charged, and
    // nothing goes to rounding.
    const DocTotals plain = docTotals(lines, 0);
    EXPECT_EQ(h(plain.vat), 177);
    EXPECT_EQ(h(plain.linesNet), 1173);
    // 0.01 off: net share rdiv(100, 115) = 1, taxable 1172, tax rdiv(1172 * 15, 100) = 176 (175.8),
    // a halala less VAT than the lines carry; the difference goes to rounding.
    expectTotals(docTotals(lines, 0.01), {11.73, 0.01, 0.01, 11.72, 1.76, 13.49, 0.01});
}

TEST(DocTotals, NearTotalDiscountCanLeaveANegativeTaxable)
{
    // 10 x 0.04: each unit's net rounds down to 3, so the group's net (30) is below the net share of a
    // 0.39 discount (rdiv(3900, 115) = 34). The taxable amount and its tax go negative; the total holds.
    const DocTotals t = docTotals({{10, inclusive(0.04)}}, 0.39);
    // The tax is rdiv(-4 * 15, 100) = -1 (-0.6), so rounding must carry 6 halalas to reach the
    // total of 1. It is not limited to a single halala.
    expectTotals(t, {0.30, 0.39, 0.34, -0.04, -0.01, 0.01, 0.06});
    ASSERT_EQ(t.groups.size(), 1);
    EXPECT_EQ(h(t.groups[0].taxable), -4);
    EXPECT_EQ(h(t.groups[0].tax), -1);
}

TEST(DocTotals, OverflowIsAnError)
{
    // The quantity fits 64 bits, but times 100000 halalas it does not; the totals must throw, as a
    // wrapped product would look like a valid amount.
    EXPECT_THROW(docTotals({{INT64_MAX / 2, inclusive(1000)}}, 0), std::overflow_error);
}

TEST(Pricing, PercentDiscount)
{
    struct Row { double amount, pct, out; };
    // The percentage is held between 0 and 100, so 150 takes the whole amount and -5 takes
    // nothing. Halves round up: 12.5 percent of 3500 is 437.5, which gives 438.
    for (const Row &r : std::initializer_list<Row>{
             {35.00, 12.5, 4.38}, {35.00, 150, 35.00}, {35.00, -5, 0}, {0.05, 50, 0.03}, {35.00, 100, 35.00},
             {35.00, 0, 0}, {10.00, 33.33, 3.33}, {0.01, 50, 0.01}, {0.01, 49.99, 0}})
        EXPECT_EQ(h(percentDiscount(r.amount, r.pct)), toHalala(r.out)) << r.amount << " " << r.pct;
}

TEST(Pricing, VatOfGross)
{
    // Net rounded to the halala, VAT the rest: the two always add up to the amount.
    struct Row { int64_t gross; int rate; int64_t vat; };
    // Taking the rest differs from applying the rate to the net: 1008 has a net of 877 (876.52)
    // and so 131 of VAT, while 15 percent of 877 would round to 132.
    for (const Row &r : std::initializer_list<Row>{
             {11500, 15, 1500}, {10000, 15, 1304}, {101, 15, 13}, {1008, 15, 131}, {3, 15, 0}, {4, 15, 1},
             {0, 15, 0}, {-11500, 15, -1500}, {10000, 0, 0}})
        EXPECT_EQ(vatOfGross(r.gross, r.rate), r.vat) << r.gross << " " << r.rate;
}

TEST(Pricing, ChangeDue)
{
    struct Row { double paid, total, change; };
    // Too little paid gives 0, not a negative change. In doubles 0.3 - 0.1 falls just short of
    // 0.2, which h would fail, so the result has to come from whole halalas; 1.005 paid counts as
    // 101 of them.
    for (const Row &r : std::initializer_list<Row>{
             {50, 34.5, 15.5}, {0.3, 0.1, 0.2}, {100, 99.99, 0.01}, {20, 20, 0}, {10, 34.5, 0}, {1.005, 1, 0.01}})
        EXPECT_EQ(h(changeDue(r.paid, r.total)), toHalala(r.change)) << r.paid << " " << r.total;
}

TEST(Pricing, TaxGroupMap)
{
    const QJsonObject m = TaxGroup{VatCategory::zero, std::nullopt, 0, 0.57, 4.43, 0}.toJson();
    EXPECT_EQ(m.value("category").toString(), u"Z"_s);
    // The key is present with a null value: for a missing key QJsonObject gives an undefined
    // value, for which isNull is false.
    EXPECT_TRUE(m.value("code").isNull());
    EXPECT_EQ(m.value("rate"), QJsonValue(0));
    EXPECT_EQ(m.value("discount").toDouble(), 0.57);
    EXPECT_EQ(m.value("taxable").toDouble(), 4.43);
    EXPECT_EQ(m.value("tax").toDouble(), 0.0);
    const TaxGroup coded{VatCategory::exempt, u"VATEX-SA-29"_s, 0, 0, 0, 0};
    EXPECT_EQ(coded.toJson().value("code"), QJsonValue(u"VATEX-SA-29"_s));
}

} // namespace

namespace {

// One case of credit notes over an invoice: each note gives the quantity it takes back of every line.
struct NotesCase {
    const char *what;
    QList<PriceLine> sold;
    double discount;
    // A note may be shorter than the list of lines; the lines it does not reach are not returned
    // by it.
    QList<QList<int64_t>> notes;
};

// An absent and an empty code give the same key, in line with docTotals, which puts them into one
// group.
QString groupKey(const TaxGroup &g)
{
    return vatCategoryWord(g.category) + u"|"_s + g.code.value_or(QString());
}

} // namespace

// The notes of an invoice returned in full add up to it: total, taxable amount and VAT of every group,
// however the quantities were split over the notes.
TEST(CreditNoteTotals, NotesOfAFullyReturnedInvoiceAddUpToIt)
{
    const UnitPrice s650 = inclusive(6.50), s230 = inclusive(2.30), s499 = inclusive(4.99), s1150 = inclusive(11.50);
    const UnitPrice z500 = inclusive(5.00, "Z"), e700 = inclusive(7.00, "E", u"VATEX-SA-29"_s);
    // Twenty notes of one unit each. The 1.37 discount comes to 6.85 halalas a unit, so the notes
    // cannot all take the same share and must still end at exactly 1.37.
    QList<QList<int64_t>> singles(20, QList<int64_t>{1});
    const QList<NotesCase> cases{
        {"three single units of 3 x 6.50", {{3, s650}}, 0, {{1}, {1}, {1}}},
        {"20 single units of a discounted 20-unit sale", {{20, s230}}, 1.37, singles},
        {"7 then 3 units with a discount", {{10, s499}}, 2.00, {{7}, {3}}},
        {"three groups with a discount over two notes", {{2, s1150}, {1, z500}, {1, e700}}, 4.00, {{1, 0, 1}, {1, 1, 0}}},
        {"a line split over notes beside a whole one", {{3, s650}, {2, s499}}, 0.99, {{1, 2}, {1}, {1}}},
    };
    for (const NotesCase &c : cases) {
        const DocTotals invoice = docTotals(c.sold, c.discount);
        // Units of each line returned by the notes so far. It begins at zero and grows to the sold
        // quantities, as the notes of a case together return every unit.
        QList<int64_t> before(c.sold.size(), 0);
        int64_t total = 0, subtotal = 0, vat = 0, discount = 0, linesNet = 0;
        QMap<QString, std::array<int64_t, 3>> groups; // discount, taxable, tax
        for (const QList<int64_t> &note : c.notes) {
            QList<int64_t> after = before;
            for (qsizetype i = 0; i < note.size(); ++i)
                after[i] += note[i];
            // The two lists are running quantities, not the note's own: the note is what lies
            // between them. Passing only this note's units would lose what earlier notes have
            // already rounded.
            const DocTotals n = creditNoteTotals(c.sold, c.discount, before, after);
            // These two equations hold in each note, so rounding and net discount need no sums of
            // their own: they follow from the totals added up below.
            EXPECT_EQ(h(n.subtotal) + h(n.vat) + h(n.rounding), h(n.total)) << c.what;
            EXPECT_EQ(h(n.linesNet) - h(n.discountNet), h(n.subtotal)) << c.what;
            EXPECT_GT(h(n.total), 0) << c.what;
            total += h(n.total);
            subtotal += h(n.subtotal);
            vat += h(n.vat);
            discount += h(n.discount);
            linesNet += h(n.linesNet);
            for (const TaxGroup &g : n.groups) {
                // A key seen for the first time starts from an array of zeros, so a group may
                // first appear in a later note, as Z does in the case with three groups.
                auto &sum = groups[groupKey(g)];
                sum[0] += h(g.discount);
                sum[1] += h(g.taxable);
                sum[2] += h(g.tax);
            }
            // The next note starts where this one ended; a gap or an overlap between them would
            // break the sums.
            before = after;
        }
        EXPECT_EQ(total, h(invoice.total)) << c.what;
        EXPECT_EQ(subtotal, h(invoice.subtotal)) << c.what;
        EXPECT_EQ(vat, h(invoice.vat)) << c.what;
        EXPECT_EQ(discount, h(invoice.discount)) << c.what;
        EXPECT_EQ(linesNet, h(invoice.linesNet)) << c.what;
        // The loop below visits the invoice's groups only, so an extra group made by a note would
        // go unseen without this count.
        ASSERT_EQ(groups.size(), invoice.groups.size()) << c.what;
        for (const TaxGroup &g : invoice.groups) {
            const auto sum = groups.value(groupKey(g));
            EXPECT_EQ(sum[0], h(g.discount)) << c.what << " " << groupKey(g).toStdString();
            EXPECT_EQ(sum[1], h(g.taxable)) << c.what << " " << groupKey(g).toStdString();
            EXPECT_EQ(sum[2], h(g.tax)) << c.what << " " << groupKey(g).toStdString();
        }
    }
}

// Each note reverses what the invoice charged for the units returned so far: 3 x 6.50 charged 2.54 of VAT,
// so the single-unit notes reverse 0.85, 0.85 and then the 0.84 left.
TEST(CreditNoteTotals, ANoteTakesWhatTheEarlierNotesLeft)
{
    const QList<PriceLine> sold{{3, inclusive(6.50)}};
    ASSERT_EQ(h(docTotals(sold, 0).vat), 254);
    struct Row {
        QList<int64_t> before, after;
        int64_t vat, total, groups;
    };
    // At 565 net a unit the VAT on one, two and three units rounds to 85, 170 and 254, and a note
    // carries the step between two of these. An empty list before counts as nothing returned, 9
    // units after are held to the 3 sold, and equal lists give zero amounts and no group.
    for (const Row &r : std::initializer_list<Row>{{{0}, {1}, 85, 650, 1},
                                                   {{1}, {2}, 85, 650, 1},
                                                   {{2}, {3}, 84, 650, 1},
                                                   {{0}, {3}, 254, 1950, 1},
                                                   {{3}, {3}, 0, 0, 0},
                                                   {{}, {9}, 254, 1950, 1}}) {
        const DocTotals n = creditNoteTotals(sold, 0, r.before, r.after);
        EXPECT_EQ(h(n.vat), r.vat);
        EXPECT_EQ(h(n.total), r.total);
        EXPECT_EQ(n.groups.size(), r.groups);
    }
}
