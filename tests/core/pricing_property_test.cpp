// Invariants of docTotals over generated carts (fixed seed, so a failure replays).
#include "core/pricing.h"

#include <gtest/gtest.h>
#include <map>
#include <random>

using namespace Qt::StringLiterals;

namespace {

struct Gen {
    std::mt19937_64 rng{20250306};
    int64_t pick(int64_t lo, int64_t hi) { return lo + static_cast<int64_t>(rng() % static_cast<uint64_t>(hi - lo + 1)); }

    PriceLine line()
    {
        static const char *cats[] = {"S", "S", "S", "Z", "E", "O", "s", "x"};
        static const std::optional<QString> codes[] = {std::nullopt, QString(""), u"VATEX-SA-29"_s,
                                                       u"VATEX-SA-32"_s};
        const int64_t price = pick(0, 9) == 0 ? 0 : pick(1, 50000); // some free lines
        const UnitPrice u = unitPrice(static_cast<double>(price) / 100.0, pick(0, 1) == 1,
                                      vatCategoryOf(QString::fromLatin1(cats[pick(0, 7)]), std::nullopt), codes[pick(0, 3)]);
        return PriceLine{pick(-2, 25), u};
    }

    // Mostly a discount inside the gross, sometimes outside or at its edges.
    int64_t discount(int64_t gross)
    {
        switch (pick(0, 7)) {
        case 0: return 0;
        case 1: return -pick(1, 500);
        case 2: return gross;
        case 3: return gross + pick(1, 500);
        case 4: return std::max<int64_t>(gross - pick(1, 3), 0);
        default: return gross > 0 ? pick(1, gross) : 0;
        }
    }
};

int64_t h(double riyals)
{
    return toHalala(riyals);
}

TEST(DocTotalsProperty, GeneratedCarts)
{
    Gen gen;
    int discounted = 0;
    for (int cart = 0; cart < 4000; ++cart) {
        QList<PriceLine> lines;
        for (int64_t n = gen.pick(0, 24); n > 0; --n)
            lines.append(gen.line());
        int64_t gross = 0, lineVat = 0;
        std::map<std::pair<QString, QString>, int64_t> groupGross;
        for (const PriceLine &l : lines) {
            if (l.qty <= 0)
                continue;
            gross += l.qty * l.unit.halalas;
            lineVat += rdiv(l.unit.taxRate * l.qty * rdiv(l.unit.halalas * 100, 100 + l.unit.taxRate), 100);
            groupGross[{vatCategoryWord(l.unit.vatCategory), l.unit.vatExemptionCode.value_or(QString())}] += l.qty * l.unit.halalas;
        }
        const int64_t asked = gen.discount(gross);
        const DocTotals t = docTotals(lines, static_cast<double>(asked) / 100.0);
        SCOPED_TRACE(testing::Message() << "cart " << cart << " gross " << gross << " discount " << asked);

        // The discount is taken whole or not at all, and shared out to the halala.
        const int64_t accepted = asked > 0 && asked < gross ? asked : 0;
        discounted += accepted != 0;
        ASSERT_EQ(h(t.discount), accepted);
        ASSERT_EQ(h(t.total), gross - accepted);
        ASSERT_EQ(h(t.subtotal) + h(t.vat) + h(t.rounding), h(t.total));
        ASSERT_EQ(h(t.linesNet) - h(t.discountNet), h(t.subtotal));

        ASSERT_EQ(t.groups.size(), static_cast<qsizetype>(groupGross.size()));
        int64_t shares = 0, taxable = 0, tax = 0;
        for (qsizetype i = 0; i < t.groups.size(); ++i) {
            const TaxGroup &g = t.groups[i];
            const int64_t s = h(g.discount), tx = h(g.tax), tb = h(g.taxable);
            // Every figure is a whole halala.
            ASSERT_EQ(static_cast<double>(s) / 100.0, g.discount);
            ASSERT_EQ(static_cast<double>(tb) / 100.0, g.taxable);
            ASSERT_EQ(static_cast<double>(tx) / 100.0, g.tax);
            shares += s;
            taxable += tb;
            tax += tx;
            // Rate follows the category; only "S" carries a code-less 15 %.
            const QString word = vatCategoryWord(g.category);
            ASSERT_EQ(g.rate, word == u"S" ? 15 : 0);
            if (g.rate == 0) {
                ASSERT_EQ(tx, 0);
            }
            // Order: S first, then category, then code.
            if (i > 0) {
                const TaxGroup &p = t.groups[i - 1];
                const QString before = vatCategoryWord(p.category);
                const bool ordered = (before == u"S" && word != u"S")
                    || (before == word ? p.code.value_or("") < g.code.value_or("")
                                       : (word != u"S" && before < word));
                ASSERT_TRUE(ordered) << before.toStdString() << " before " << word.toStdString();
            }
            const int64_t gg = groupGross.at({word, g.code.value_or(QString())});
            if (accepted == 0) {
                ASSERT_EQ(s, 0);
                ASSERT_GE(tx, 0); // prices are never negative here
            } else if (i + 1 < t.groups.size()) {
                ASSERT_EQ(s, rdiv(accepted * gg, gross)); // pro rata, rounded
            }
            // A negative tax only comes with a negative taxable amount, which only a discount share
            // above the group's rounded net can cause.
            if (tx < 0) {
                ASSERT_LT(tb, 0);
            }
            if (tb < 0) {
                ASSERT_GT(s, 0);
            }
        }
        ASSERT_EQ(shares, accepted);
        ASSERT_EQ(taxable, h(t.subtotal));
        ASSERT_EQ(tax, h(t.vat));
        if (accepted == 0) {
            ASSERT_EQ(h(t.vat), lineVat);
        }
    }
    EXPECT_GT(discounted, 1000); // the generator really exercises the discount path
}

} // namespace
