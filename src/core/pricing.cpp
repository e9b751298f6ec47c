#include "core/pricing.h"

#include <QJsonValue>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Beyond 2^53 a double no longer holds every whole halala.
constexpr double kMaxHalalas = 9007199254740992.0;

int64_t mul(int64_t a, int64_t b)
{
    int64_t r;
    if (__builtin_mul_overflow(a, b, &r))
        throw std::overflow_error("amount beyond 64-bit halalas");
    return r;
}

int64_t add(int64_t a, int64_t b)
{
    int64_t r;
    if (__builtin_add_overflow(a, b, &r))
        throw std::overflow_error("amount beyond 64-bit halalas");
    return r;
}

int64_t sub(int64_t a, int64_t b)
{
    int64_t r;
    if (__builtin_sub_overflow(a, b, &r))
        throw std::overflow_error("amount beyond 64-bit halalas");
    return r;
}

// One VAT group while docTotals sums its lines.
struct Acc {
    VatCategory category = VatCategory::standard;
    std::optional<QString> code;
    int rate = 0;
    int64_t net = 0;   // sum of quantity x unit net
    int64_t vat = 0;   // sum of the per-line rounded VAT
    int64_t gross = 0; // sum of quantity x unit gross
};

bool groupBefore(const Acc &a, const Acc &b)
{
    if (a.category != b.category)
        return a.category < b.category;
    return a.code.value_or(QString()) < b.code.value_or(QString());
}

// The sums of a document in halalas written into its totals in riyals; the rounding is what the total
// leaves over the taxable amount and the VAT.
void setTotals(DocTotals &out, int64_t linesNet, int64_t discount, int64_t discountNet, int64_t vat, int64_t total)
{
    const int64_t subtotal = sub(linesNet, discountNet);
    out.linesNet = riyals(linesNet);
    out.discount = riyals(discount);
    out.discountNet = riyals(discountNet);
    out.subtotal = riyals(subtotal);
    out.vat = riyals(vat);
    out.total = riyals(total);
    out.rounding = riyals(sub(sub(total, subtotal), vat));
}

} // namespace

QJsonObject TaxGroup::toJson() const
{
    return QJsonObject{
        {u"category"_s, vatCategoryWord(category)},
        // Written here rather than through the JSON helpers: the back office builds this file alone.
        {u"code"_s, code ? QJsonValue(*code) : QJsonValue(QJsonValue::Null)},
        {u"rate"_s, rate},
        {u"discount"_s, discount},
        {u"taxable"_s, taxable},
        {u"tax"_s, tax},
    };
}

int64_t toHalala(double riyals)
{
    // Kept in its own variable so the product is rounded before the nudge is added.
    const double scaled = riyals * 100.0;
    const double nudged = riyals >= 0 ? scaled + 1e-9 : scaled - 1e-9;
    if (!std::isfinite(nudged) || std::fabs(nudged) > kMaxHalalas)
        throw std::out_of_range("amount out of range");
    return static_cast<int64_t>(std::round(nudged)); // std::round takes halves away from zero
}

int64_t rdiv(int64_t a, int64_t b)
{
    if (b <= 0)
        throw std::domain_error("rdiv: divisor must be positive");
    // Truncating division keeps the remainder's sign with a; compare |r| against b - |r| so
    // nothing can overflow, not even for the most negative a.
    const int64_t q = a / b;
    const int64_t r = a % b;
    if (r >= 0)
        return r >= b - r ? q + 1 : q;
    return -r >= b + r ? q - 1 : q;
}

UnitPrice unitPrice(double price, bool taxInclusive, VatCategory cat, const std::optional<QString> &exemptionCode)
{
    int64_t h = toHalala(price);
    const int rate = cat == VatCategory::standard ? 15 : 0;
    std::optional<QString> code;
    if (cat != VatCategory::standard) {
        code = exemptionCode;
        if (!code && cat == VatCategory::outOfScope)
            code = u"VATEX-SA-OOS"_s;
    }
    if (!taxInclusive && rate != 0)
        h = add(h, rdiv(mul(h, rate), 100));
    return UnitPrice{h, rate, cat, code};
}

DocTotals docTotals(const QList<PriceLine> &lines, double discount)
{
    // Groups in first-seen order; a cart holds a handful, so a linear search beats a hash map.
    std::vector<Acc> groups;
    int64_t grossSum = 0;
    for (const PriceLine &line : lines) {
        if (line.qty <= 0)
            continue;
        const int64_t g = line.unit.halalas;
        const int64_t r = line.unit.taxRate;
        const int64_t q = line.qty;
        const int64_t n = rdiv(mul(g, 100), 100 + r);
        const int64_t v = rdiv(mul(mul(r, q), n), 100);
        const VatCategory cat = line.unit.vatCategory;
        const QString code = line.unit.vatExemptionCode.value_or(QString());
        auto it = std::find_if(groups.begin(), groups.end(), [&](const Acc &a) {
            return a.category == cat && a.code.value_or(QString()) == code;
        });
        if (it == groups.end()) {
            groups.push_back(Acc{cat, line.unit.vatExemptionCode, line.unit.taxRate});
            it = groups.end() - 1;
        }
        const int64_t lineGross = mul(q, g);
        it->net = add(it->net, mul(q, n));
        it->vat = add(it->vat, v);
        it->gross = add(it->gross, lineGross);
        grossSum = add(grossSum, lineGross);
    }
    // Sort positions rather than the groups themselves: cheaper, and it keeps the texts in place.
    std::vector<size_t> order(groups.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return groupBefore(groups[a], groups[b]); });

    int64_t d = toHalala(discount);
    if (d < 0 || d >= grossSum)
        d = 0; // a discount that would cover the whole gross is refused, not reduced

    DocTotals out;
    out.groups.reserve(static_cast<qsizetype>(groups.size()));
    int64_t netSum = 0, discountNetSum = 0, vatSum = 0, given = 0;
    for (size_t j = 0; j < order.size(); ++j) {
        const Acc &a = groups[order[j]];
        int64_t s = 0;
        if (d != 0)
            s = j + 1 == order.size() ? d - given : rdiv(mul(d, a.gross), grossSum);
        const int64_t ns = a.rate <= 0 ? s : rdiv(mul(s, 100), 100 + a.rate);
        const int64_t t = sub(a.net, ns);
        // With a discount the tax follows the group's taxable amount; without one it is the sum of
        // the lines' own VAT, as printed per line.
        const int64_t tax = d != 0 ? rdiv(mul(t, a.rate), 100) : a.vat;
        out.groups.append(TaxGroup{a.category, a.code, a.rate, riyals(s), riyals(t), riyals(tax)});
        netSum = add(netSum, a.net);
        discountNetSum = add(discountNetSum, ns);
        vatSum = add(vatSum, tax);
        given = add(given, s);
    }
    setTotals(out, netSum, d, discountNetSum, vatSum, grossSum - d);
    return out;
}

DocTotals creditNoteTotals(const QList<PriceLine> &sold, double discount, const QList<int64_t> &before,
                           const QList<int64_t> &after)
{
    // The invoice's groups and their discount shares, as docTotals gave them.
    constexpr size_t none = size_t(-1);
    std::vector<Acc> groups;
    std::vector<size_t> lineGroup(static_cast<size_t>(sold.size()), none);
    std::vector<int64_t> unitNet(static_cast<size_t>(sold.size()), 0);
    int64_t grossSum = 0;
    for (qsizetype i = 0; i < sold.size(); ++i) {
        const PriceLine &line = sold[i];
        if (line.qty <= 0)
            continue;
        const QString code = line.unit.vatExemptionCode.value_or(QString());
        auto it = std::find_if(groups.begin(), groups.end(), [&](const Acc &a) {
            return a.category == line.unit.vatCategory && a.code.value_or(QString()) == code;
        });
        if (it == groups.end()) {
            groups.push_back(Acc{line.unit.vatCategory, line.unit.vatExemptionCode, line.unit.taxRate});
            it = groups.end() - 1;
        }
        unitNet[size_t(i)] = rdiv(mul(line.unit.halalas, 100), 100 + line.unit.taxRate);
        lineGroup[size_t(i)] = size_t(it - groups.begin());
        it->gross = add(it->gross, mul(line.qty, line.unit.halalas));
        grossSum = add(grossSum, mul(line.qty, line.unit.halalas));
    }
    std::vector<size_t> order(groups.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return groupBefore(groups[a], groups[b]); });
    int64_t d = toHalala(discount);
    if (d < 0 || d >= grossSum)
        d = 0;
    std::vector<int64_t> share(groups.size(), 0);
    int64_t given = 0;
    for (size_t j = 0; j < order.size() && d != 0; ++j) {
        share[order[j]] = j + 1 == order.size() ? d - given : rdiv(mul(d, groups[order[j]].gross), grossSum);
        given = add(given, share[order[j]]);
    }

    // Each group's figures at some returned quantities: the lines' nets and VAT as the invoice rounds them,
    // and the group's discount share in proportion to the gross returned.
    struct Figures {
        int64_t qty = 0, net = 0, vat = 0, gross = 0;
        bool whole = true;
    };
    const auto returned = [&](const QList<int64_t> &quantities) {
        std::vector<Figures> f(groups.size());
        for (qsizetype i = 0; i < sold.size(); ++i) {
            const size_t g = lineGroup[size_t(i)];
            if (g == none)
                continue;
            const PriceLine &line = sold[i];
            const int64_t q = std::clamp<int64_t>(quantities.value(i), 0, line.qty);
            f[g].qty = add(f[g].qty, q);
            f[g].net = add(f[g].net, mul(q, unitNet[size_t(i)]));
            f[g].vat = add(f[g].vat, rdiv(mul(mul(line.unit.taxRate, q), unitNet[size_t(i)]), 100));
            f[g].gross = add(f[g].gross, mul(q, line.unit.halalas));
            f[g].whole = f[g].whole && q == line.qty;
        }
        return f;
    };
    struct Priced {
        int64_t share = 0, netShare = 0, taxable = 0, tax = 0;
    };
    const auto priced = [&](const Figures &f, size_t g) {
        const Acc &a = groups[g];
        Priced p;
        if (d != 0)
            p.share = a.gross > 0 ? rdiv(mul(share[g], f.gross), a.gross) : f.whole ? share[g] : 0;
        p.netShare = a.rate <= 0 ? p.share : rdiv(mul(p.share, 100), 100 + a.rate);
        p.taxable = sub(f.net, p.netShare);
        p.tax = d != 0 ? rdiv(mul(p.taxable, a.rate), 100) : f.vat;
        return p;
    };
    const std::vector<Figures> was = returned(before);
    const std::vector<Figures> now = returned(after);

    DocTotals out;
    int64_t netSum = 0, discountSum = 0, discountNetSum = 0, vatSum = 0, total = 0;
    for (const size_t g : order) {
        if (now[g].qty <= was[g].qty)
            continue;
        const Priced a = priced(now[g], g);
        const Priced b = priced(was[g], g);
        const int64_t s = sub(a.share, b.share), t = sub(a.taxable, b.taxable), tax = sub(a.tax, b.tax);
        out.groups.append(TaxGroup{groups[g].category, groups[g].code, groups[g].rate, riyals(s), riyals(t), riyals(tax)});
        netSum = add(netSum, sub(now[g].net, was[g].net));
        discountSum = add(discountSum, s);
        discountNetSum = add(discountNetSum, sub(a.netShare, b.netShare));
        vatSum = add(vatSum, tax);
        total = add(total, sub(sub(now[g].gross, was[g].gross), s));
    }
    setTotals(out, netSum, discountSum, discountNetSum, vatSum, total);
    return out;
}

double percentDiscount(double amount, double percent)
{
    const double p = std::clamp(percent, 0.0, 100.0);
    return riyals(rdiv(mul(toHalala(amount), toHalala(p)), 10000));
}

double riyals(int64_t halalas)
{
    return static_cast<double>(halalas) / 100.0;
}

int64_t vatOfGross(int64_t grossHalalas, int ratePercent)
{
    return sub(grossHalalas, rdiv(mul(grossHalalas, 100), 100 + ratePercent));
}

double changeDue(double paid, double total)
{
    return riyals(std::max<int64_t>(0, sub(toHalala(paid), toHalala(total))));
}
