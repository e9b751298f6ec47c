#pragma once
// Integer pricing and VAT. Every sum is whole halalas (1 riyal = 100 halalas) in signed 64 bits,
// rounded half away from zero; doubles appear only where a riyal amount comes in or goes out.
// The till and the sales ledger both price through docTotals, so screen, receipt and record agree.
#include "core/vat_category.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

// The gross price of one unit (VAT included).
struct UnitPrice {
    int64_t halalas = 0;                        // 0 for a free item
    int taxRate = 15;                                 // 15 for standard, else 0
    VatCategory vatCategory = VatCategory::standard;
    std::optional<QString> vatExemptionCode;          // never set for standard

    bool operator==(const UnitPrice &) const = default;
};

// One input row of docTotals.
struct PriceLine {
    int64_t qty = 0;
    UnitPrice unit;
};

// One VAT group of a document; amounts in riyals, each a whole number of halalas.
struct TaxGroup {
    VatCategory category = VatCategory::standard;
    std::optional<QString> code;
    int rate = 0;
    double discount = 0; // this group's share of the document discount, gross
    double taxable = 0;  // the group's net after its discount share
    double tax = 0;

    // The form stored under "tax_breakdown": category (its letter), code (null when none), rate, discount,
    // taxable, tax.
    QJsonObject toJson() const;
};

// The totals of one document in riyals, each a whole number of halalas.
struct DocTotals {
    double linesNet = 0;    // groups' nets before the document discount
    double discount = 0;    // the document discount applied, gross (0 when refused)
    double discountNet = 0; // its net part
    double subtotal = 0;    // linesNet - discountNet
    double vat = 0;
    double total = 0;       // gross of the lines - discount
    double rounding = 0;    // total - subtotal - vat
    QList<TaxGroup> groups; // standard first, then by category letter, then by exemption code
};

// Riyals to halalas, nudged by 1e-9 so amounts written with a final 5 round the way they read
// (1.005 -> 101 although 1.005 * 100 is stored as 100.4999...). Throws std::out_of_range for a value that
// is not finite or too large to hold exact halalas.
int64_t toHalala(double riyals);

// a / b rounded half away from zero. Throws std::domain_error unless b > 0.
int64_t rdiv(int64_t a, int64_t b);

// Halalas to riyals.
double riyals(int64_t halalas);

// The VAT held in a VAT-inclusive amount at a rate in percent: the amount less its net, the net rounded
// to the halala, so net and VAT add up to the amount.
int64_t vatOfGross(int64_t grossHalalas, int ratePercent);

// What a payment gives back: paid less total to the halala, 0 when the payment falls short.
double changeDue(double paid, double total);

// The gross unit price of a catalogue price; an exclusive price of a taxed category gets its VAT added.
UnitPrice unitPrice(double price, bool taxInclusive, VatCategory category,
                    const std::optional<QString> &exemptionCode);

// The net and VAT of a line as a document prices it: the unit's net to the halala times the quantity,
// and the line's VAT rounded once.
struct LineFigures {
    int64_t net = 0;
    int64_t vat = 0;
};
LineFigures lineFigures(int64_t qty, const UnitPrice &unit);

// Totals, VAT groups and rounding of a document with a VAT-inclusive discount in riyals. Lines of
// quantity 0 or less are skipped; a discount below 0 or at or above the gross is ignored.
// Throws std::overflow_error when an amount is beyond 64-bit halalas.
DocTotals docTotals(const QList<PriceLine> &lines, double discount);

// The figures of one credit note of an invoice (its lines and document discount as docTotals priced
// them): the invoice's lines at the quantities returned up to and with this note, priced with the
// invoice's own discount share of each VAT group, less the same for the quantities returned before it.
// `before` and `after` hold one quantity per line of `sold` (missing ones count 0, each kept within the
// line's quantity). The notes of an invoice returned in full so add up to it exactly: total, taxable
// amount and VAT of every group. Groups with nothing returned by this note are left out.
DocTotals creditNoteTotals(const QList<PriceLine> &sold, double discount, const QList<int64_t> &before,
                           const QList<int64_t> &after);

// A percentage (clamped to 0..100, hundredths count) of a gross amount, in riyals to the halala.
double percentDiscount(double amount, double percent);
