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

// One VAT group while a document's lines are summed.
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

constexpr size_t kNoGroup = size_t(-1);

// A document's lines in their VAT groups, with the document discount shared over the groups in
// proportion to their gross (the last group in order takes what the rounding leaves).
struct Grouped {
    std::vector<Acc> groups;       // in first-seen order; a cart holds a handful, so a linear search beats a hash map
    std::vector<size_t> lineGroup; // per line its group, kNoGroup for a line of quantity 0 or less
    std::vector<size_t> order;     // the groups' positions in document order
    std::vector<int64_t> share;    // per group its share of the discount, gross
    int64_t grossSum = 0;
    int64_t discount = 0;          // the discount applied, 0 when refused
};

Grouped groupLines(const QList<PriceLine> &lines, double discount)
{
    Grouped out;
    out.lineGroup.assign(static_cast<size_t>(lines.size()), kNoGroup);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const PriceLine &line = lines[i];
        if (line.qty <= 0)
            continue;
        const QString code = line.unit.vatExemptionCode.value_or(QString());
        auto it = std::find_if(out.groups.begin(), out.groups.end(), [&](const Acc &a) {
            return a.category == line.unit.vatCategory && a.code.value_or(QString()) == code;
        });
        if (it == out.groups.end()) {
            out.groups.push_back(Acc{line.unit.vatCategory, line.unit.vatExemptionCode, line.unit.taxRate});
            it = out.groups.end() - 1;
        }
        const LineFigures f = lineFigures(line.qty, line.unit);
        const int64_t lineGross = mul(line.qty, line.unit.halalas);
        it->net = add(it->net, f.net);
        it->vat = add(it->vat, f.vat);
        it->gross = add(it->gross, lineGross);
        out.grossSum = add(out.grossSum, lineGross);
        out.lineGroup[size_t(i)] = size_t(it - out.groups.begin());
    }
    // Sort positions rather than the groups themselves: cheaper, and it keeps the texts in place.
    out.order.resize(out.groups.size());
    std::iota(out.order.begin(), out.order.end(), size_t{0});
    std::sort(out.order.begin(), out.order.end(),
              [&](size_t a, size_t b) { return groupBefore(out.groups[a], out.groups[b]); });

    out.discount = toHalala(discount);
    if (out.discount < 0 || out.discount >= out.grossSum)
        out.discount = 0; // a discount that would cover the whole gross is refused, not reduced
    out.share.assign(out.groups.size(), 0);
    int64_t given = 0;
    for (size_t j = 0; j < out.order.size() && out.discount != 0; ++j) {
        const size_t g = out.order[j];
        out.share[g] = j + 1 == out.order.size() ? out.discount - given
                                                 : rdiv(mul(out.discount, out.groups[g].gross), out.grossSum);
        given = add(given, out.share[g]);
    }
    return out;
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

LineFigures lineFigures(int64_t qty, const UnitPrice &unit)
{
    const int64_t unitNet = rdiv(mul(unit.halalas, 100), 100 + unit.taxRate);
    return LineFigures{mul(qty, unitNet), rdiv(mul(mul(unit.taxRate, qty), unitNet), 100)};
}

DocTotals docTotals(const QList<PriceLine> &lines, double discount)
{
    const Grouped grouped = groupLines(lines, discount);
    const int64_t d = grouped.discount;
    DocTotals out;
    out.groups.reserve(static_cast<qsizetype>(grouped.groups.size()));
    int64_t netSum = 0, discountNetSum = 0, vatSum = 0;
    for (const size_t g : grouped.order) {
        const Acc &a = grouped.groups[g];
        const int64_t s = grouped.share[g];
        const int64_t ns = a.rate <= 0 ? s : rdiv(mul(s, 100), 100 + a.rate);
        const int64_t t = sub(a.net, ns);
        // With a discount the tax follows the group's taxable amount; without one it is the sum of
        // the lines' own VAT, as printed per line.
        const int64_t tax = d != 0 ? rdiv(mul(t, a.rate), 100) : a.vat;
        out.groups.append(TaxGroup{a.category, a.code, a.rate, riyals(s), riyals(t), riyals(tax)});
        netSum = add(netSum, a.net);
        discountNetSum = add(discountNetSum, ns);
        vatSum = add(vatSum, tax);
    }
    setTotals(out, netSum, d, discountNetSum, vatSum, grouped.grossSum - d);
    return out;
}

DocTotals creditNoteTotals(const QList<PriceLine> &sold, double discount, const QList<int64_t> &before,
                           const QList<int64_t> &after)
{
    // The invoice's groups and their discount shares, as docTotals gave them.
    const Grouped grouped = groupLines(sold, discount);
    const std::vector<Acc> &groups = grouped.groups;
    const int64_t d = grouped.discount;

    // Each group's figures at some returned quantities: the lines' nets and VAT as the invoice rounds them,
    // and the group's discount share in proportion to the gross returned.
    struct Figures {
        int64_t qty = 0, net = 0, vat = 0, gross = 0;
        bool whole = true;
    };
    const auto returned = [&](const QList<int64_t> &quantities) {
        std::vector<Figures> f(groups.size());
        for (qsizetype i = 0; i < sold.size(); ++i) {
            const size_t g = grouped.lineGroup[size_t(i)];
            if (g == kNoGroup)
                continue;
            const PriceLine &line = sold[i];
            const int64_t q = std::clamp<int64_t>(quantities.value(i), 0, line.qty);
            const LineFigures lf = lineFigures(q, line.unit);
            f[g].qty = add(f[g].qty, q);
            f[g].net = add(f[g].net, lf.net);
            f[g].vat = add(f[g].vat, lf.vat);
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
            p.share = a.gross > 0 ? rdiv(mul(grouped.share[g], f.gross), a.gross) : f.whole ? grouped.share[g] : 0;
        p.netShare = a.rate <= 0 ? p.share : rdiv(mul(p.share, 100), 100 + a.rate);
        p.taxable = sub(f.net, p.netShare);
        p.tax = d != 0 ? rdiv(mul(p.taxable, a.rate), 100) : f.vat;
        return p;
    };
    const std::vector<Figures> was = returned(before);
    const std::vector<Figures> now = returned(after);

    DocTotals out;
    int64_t netSum = 0, discountSum = 0, discountNetSum = 0, vatSum = 0, total = 0;
    for (const size_t g : grouped.order) {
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
