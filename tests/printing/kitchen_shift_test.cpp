/*
 * Renders kitchen tickets and shift reports from JSON and checks the layout through image sizes
 * and dark pixels, not through the text. Most height checks compare two renderings that differ in
 * one field, so the difference is the height of the block that field adds. Images are also saved
 * as artifacts for looking at by eye.
 */
#include "printing/kitchen_ticket.h"
#include "printing/raster_page.h"
#include "printing/shift_report.h"
#include "samples.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using samples::json;

namespace {

// Counts the rows holding at least one dark pixel, a rough measure of how much is printed on the
// page.
int darkRows(const QImage &img)
{
    int rows = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            // A fully transparent pixel has grey value 0, so without the alpha test empty paper
            // would count as ink.
            if (qGray(img.pixel(x, y)) < 128 && qAlpha(img.pixel(x, y)) > 128) {
                ++rows;
                break;
            }
        }
    }
    return rows;
}

// Whether a wide black band (the order type badge) crosses row y.
bool badgeRow(const QImage &img, int y)
{
    int dark = 0;
    for (int x = 0; x < img.width(); ++x)
        dark += qGray(img.pixel(x, y)) < 64;
    // More than 60% of the row must be dark: at least 346 of 576 pixels or 231 of 384. Ordinary
    // lines of text leave too many gaps to reach that.
    return dark > img.width() * 0.6;
}

} // namespace

TEST(KitchenTicket, RendersAtBothWidths)
{
    // The data is uneven on purpose: modifiers named by "name" or by "label", a bare number and an
    // empty object among them, a fractional quantity and an item with no quantity. Rendering has
    // to get through all of it.
    Sale sale = Sale::fromJson(json(R"({
        "order_number": "ORD-000123", "order_type": "delivery", "delivery_address": "حي النرجس، شارع 12",
        "customer_name": "أحمد", "cashier_name": "سارة", "notes": "الطلب مستعجل",
        "items": [
          {"name": "برجر لحم", "quantity": 2, "modifiers": [{"name": "جبن إضافي"}, {"label": "بدون مخلل"}, 5, {}],
           "note": "مستوي زيادة"},
          {"name": "عصير برتقال", "quantity": 1.5, "free": true},
          {"name": "بطاطس"}
        ]
    })"));
    sale.set(u"issued_at"_s, samples::issued().toString(Qt::ISODate));
    for (const int width : {576, 384}) {
        const QImage img = renderKitchenTicket(sale, width);
        img.save(samples::artifact(u"kitchen_%1.png"_s.arg(width)));
        EXPECT_EQ(img.width(), width);
        // The limits scale with the paper: 600 rows at 576 dots become 400 at 384, and the 30
        // badge rows below become 20.
        EXPECT_GT(img.height(), 600 * width / 576);
        // The badge is a solid black band across the page.
        int bandRows = 0;
        for (int y = 0; y < img.height(); ++y)
            bandRows += badgeRow(img, y);
        EXPECT_GT(bandRows, 30 * width / 576);
    }
    const QImage demo = renderKitchenTicket(Sale::demo(samples::issued()), 576);
    demo.save(samples::artifact(u"kitchen_demo_576.png"_s));
    EXPECT_GT(demo.height(), 500);
}

TEST(KitchenTicket, OptionalBlocksChangeTheLength)
{
    const QImage bare = renderKitchenTicket(Sale::fromJson(json(R"({"items":[{"name":"شاي"}]})")), 576);
    const QImage noted = renderKitchenTicket(Sale::fromJson(json(R"({"items":[{"name":"شاي","note":"سكر قليل"}]})")), 576);
    const QImage table = renderKitchenTicket(Sale::fromJson(json(R"({"table_number":"4","items":[{"name":"شاي"}]})")), 576);
    // One sub-line of 22 units at line height 1.3; the table line of 40 units plus the centre gap.
    EXPECT_NEAR(noted.height() - bare.height(), 22 * 1.3, 1.01);
    // The expected differences are 28.6 and 54 pixels; the tolerance of just over one pixel leaves
    // room for rounding to whole rows.
    EXPECT_NEAR(table.height() - bare.height(), 40 * 1.3 + 2, 1.01);
}

TEST(ShiftReport, ClosedAndOpenShifts)
{
    // The figures agree with each other: cash 500 + 2000 - 25 + 100 - 50 = 2525 expected, card
    // 650.5 + 500 = 1150.5. A count given as a string, an unknown method and a method that is not
    // an object test the reading.
    const QJsonObject closed = json(R"({
        "status": "closed", "branch": "الفرع الرئيسي", "terminal": "POS-1", "opened_by": "سارة", "closed_by": "خالد",
        "start_time": "2025-03-06T05:00:00Z", "end_time": "2025-03-06T17:00:00Z", "orders": 42, "sales": 3150.5,
        "by_method": {"cash": {"count": 30, "amount": 2000}, "visa": {"count": "4", "amount": 650.5},
                      "zzpay": {"count": 8, "amount": 500}, "broken": 7},
        "refunds": 25, "opening_cash": 500, "cash_sales": 2000, "cash_refunds": 25, "cash_in": 100, "cash_out": 50,
        "expected_cash": 2525, "counted_cash": 2537.5, "cash_difference": 12.5,
        "expected_card": 1150.5, "counted_card": 1147.5, "card_difference": -3,
        "moves": [{"kind": "in", "reason": "فكة", "amount": 100}, {"kind": "out", "amount": 50}],
        "notes": "تم التسليم للمدير"
    })");
    // An unreadable start time and no status, end time, methods or moves: the report must still
    // come out.
    const QJsonObject open = json(R"({"start_time": "not a time", "orders": 3, "sales": 45, "opening_cash": 200,
                                       "cash_sales": 45, "expected_cash": 245})");
    const Seller seller = samples::seller();
    const QImage c576 = renderShiftReport(closed, seller, 576);
    const QImage c384 = renderShiftReport(closed, seller, 384);
    const QImage o576 = renderShiftReport(open, seller, 576);
    c576.save(samples::artifact(u"shift_closed_576.png"_s));
    c384.save(samples::artifact(u"shift_closed_384.png"_s));
    o576.save(samples::artifact(u"shift_open_576.png"_s));
    EXPECT_EQ(c384.width(), 384);
    EXPECT_GT(c576.height(), o576.height() + 400);
    EXPECT_GT(darkRows(o576), 100);

    // The card block shows as soon as a card total is expected.
    QJsonObject card = open;
    // Only this key differs from the open shift, so the added height of about 72.4 pixels is the
    // card block alone.
    card.insert(u"expected_card"_s, 10);
    const QImage withCard = renderShiftReport(card, seller, 576);
    // line (5 + 5 units), the title (23 × 1.35 + 2), one row (21 × 1.35 + 1).
    EXPECT_NEAR(withCard.height() - o576.height(), 10 + 23 * 1.35 + 2 + 21 * 1.35 + 1, 1.01);

    EXPECT_EQ(shiftMethodLabel(u"card"_s), u"شبكة"_s);
    // A method without a label of its own is shown by its code.
    EXPECT_EQ(shiftMethodLabel(u"zzpay"_s), u"zzpay"_s);
}
