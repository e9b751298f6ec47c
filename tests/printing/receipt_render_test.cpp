/*
 * Draws whole receipts and checks them from the outside: by scanning the QR code with zbarimg, by
 * probing rows and columns of pixels, and by comparing image heights. The scan is done on the
 * drawn image and, for the simplified invoice, also on the picture decoded back from the printer
 * commands. Optional blocks are tested by changing one thing in a pro-forma and measuring how much
 * taller the paper gets, which ties these tests to the exact font sizes and line factor of the
 * layout.
 */
#include "printing/escpos.h"
#include "printing/receipt_render.h"
#include "samples.h"
#include "support/escpos_decoder.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The QR payload zbarimg finds in an image file, or "" when it finds none.
QString decodeQr(const QImage &image, const QString &name)
{
    const QString path = samples::artifact(name);
    EXPECT_TRUE(image.save(path));
    QProcess zbar;
    zbar.start(u"zbarimg"_s, {u"--raw"_s, u"-q"_s, path});
    // Also false when zbarimg cannot be started. The text returned then equals neither a payload
    // nor the empty string, so tests that expect no code fail too instead of passing by accident.
    if (!zbar.waitForFinished(30000))
        return u"zbarimg did not finish"_s;
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

// The colour comparison includes alpha, so a transparent row does not count as white paper.
bool rowIsWhite(const QImage &img, int y)
{
    for (int x = 0; x < img.width(); ++x) {
        if (img.pixelColor(x, y) != QColor(Qt::white))
            return false;
    }
    return true;
}

// A fully transparent pixel has zero in every channel and would pass for black, hence the alpha
// test.
int darkInColumn(const QImage &img, int x)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        n += qGray(img.pixel(x, y)) < 128 && qAlpha(img.pixel(x, y)) > 128;
    return n;
}

} // namespace

TEST(ReceiptRender, SimplifiedInvoiceCarriesThePhase1QrAtBothWidths)
{
    const Sale sale = samples::simplifiedSale();
    const ReceiptDoc doc = ReceiptDoc::fromSale(sale);
    // Built from the seller, the time, the total of 47.25 and the VAT of 2.25, not read from the
    // document, so a wrong code in the sale is noticed as well.
    const QString expected = phase1Qr(samples::seller().name, samples::seller().vatNumber, samples::issued(), 47.25, 2.25);
    int heights[2];
    int i = 0;
    // The order matters: heights[0] belongs to 576 and heights[1] to 384 in the comparison after
    // the loop.
    for (const int width : {576, 384}) {
        SCOPED_TRACE(width);
        const QImage img = drawReceipt(doc, samples::seller(), width, std::nullopt);
        ASSERT_EQ(img.width(), width);
        heights[i++] = img.height();
        EXPECT_EQ(decodeQr(img, u"receipt_simplified_%1.png"_s.arg(width)), expected);
        // What the printer prints decodes too.
        const auto printed = testing_support::decodeEscpos(escposFromImage(img, false));
        ASSERT_TRUE(printed.valid);
        EXPECT_EQ(decodeQr(printed.image, u"receipt_simplified_%1_printed.png"_s.arg(width)), expected);
        // Top margin and end space are paper.
        EXPECT_TRUE(rowIsWhite(img, 0));
        EXPECT_TRUE(rowIsWhite(img, img.height() - 1));
        // The totals box: its left stroke is a long dark run at m − 4·s.
        const double s = width / 576.0;
        // The stroke is at 10·s: column 10 at 576 dots with more than 100 dark rows, column 6 at
        // 384 with more than 66. Column 0 must stay empty.
        EXPECT_GT(darkInColumn(img, int(14 * s - 4 * s)), int(100 * s));
        EXPECT_EQ(darkInColumn(img, 0), 0);
    }
    // 384 drops the unit-price lines and shrinks everything: clearly shorter, but not just scaled.
    EXPECT_LT(heights[1], heights[0] * 384 / 576);
}

TEST(ReceiptRender, DocumentsOfEveryKind)
{
    struct Case {
        const char *file;
        ReceiptDoc doc;
        int width;
        bool qr;
    } cases[] = {
        {"receipt_tax_576.png", ReceiptDoc::fromSale(samples::taxSale()), 576, true},
        {"receipt_credit_note_576.png", samples::creditNote(), 576, true},
        {"receipt_credit_note_384.png", samples::creditNote(), 384, true},
        {"receipt_proforma_576.png", samples::proforma(), 576, false},
        {"receipt_proforma_384.png", samples::proforma(), 384, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const QImage img = drawReceipt(c.doc, samples::seller(), c.width, std::nullopt);
        EXPECT_EQ(img.width(), c.width);
        EXPECT_GT(img.height(), 300);
        // The expected payload is the document's own, so this checks that it is drawn readably,
        // not that its content is right.
        const QString found = decodeQr(img, QString::fromLatin1(c.file));
        if (c.qr)
            EXPECT_EQ(found, *c.doc.qr);
        else
            EXPECT_EQ(found, QString());
    }
}

TEST(ReceiptRender, ConditionalBlocksMoveThePenByTheirRows)
{
    // 28.35 for the line box plus 1 of spacing, 29.35 in all.
    const double row21 = 21 * 1.35 + 1; // a default row at 576 dots
    const ReceiptDoc base = samples::proforma();
    const auto height = [](const ReceiptDoc &d, int width = 576) {
        return drawReceipt(d, samples::seller(), width, std::nullopt).height();
    };
    const int h0 = height(base);

    struct Case {
        const char *what;
        std::function<void(ReceiptDoc &)> change;
        double added;
    } cases[] = {
        {"a discount adds the before-discount and discount rows",
         [](ReceiptDoc &d) { d.discount = 1; }, 2 * row21},
        {"rounding under half a halala is not shown", [](ReceiptDoc &d) { d.rounding = 0.004; }, 0},
        {"a rounding of -0.01 is", [](ReceiptDoc &d) { d.rounding = -0.01; }, 18 * 1.35 + 1},
        {"a standard-rated breakdown entry adds nothing",
         [](ReceiptDoc &d) { d.breakdown = {samples::json(R"({"category":"S","taxable":1})")}; }, 0},
        {"a zero-rated entry adds its row",
         [](ReceiptDoc &d) {
             // Only the zero-rated entry counts, with 19 × 1.35 + 1 = 26.65.
             d.breakdown = {samples::json(R"({"category":"S","taxable":1})"), samples::json(R"({"category":"Z","taxable":50})")};
         },
         19 * 1.35 + 1},
        {"a pro-forma prints no QR even when it has one", [](ReceiptDoc &d) { d.qr = u"X"_s; }, 0},
        {"payment rows", [](ReceiptDoc &d) {
             // One row for the method and two for paid and change: 3 × 29.35 = 88.05.
             d.paymentMethod = u"mada"_s;
             d.amountPaid = 10;
         }, 3 * row21},
        {"a zero amount paid shows no paid and change rows", [](ReceiptDoc &d) { d.amountPaid = 0; }, 0},
        {"a free line has no unit-price line", [](ReceiptDoc &d) { d.items[0].free = true; }, -(17 * 1.35)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so changes do not add up.
        ReceiptDoc d = base;
        c.change(d);
        // Both heights are rounded up to whole rows, so their difference can be off by almost 1
        // from the real one. The tolerance of 1.01 allows for that and no more.
        EXPECT_NEAR(height(d) - h0, c.added, 1.01);
    }

    // The day's order number is a dine-in, takeaway or delivery block, never on a credit note.
    ReceiptDoc ordered = base;
    ordered.orderType = u"takeaway"_s;
    ordered.dailyOrderNumber = 12;
    // 27 + 104.6 + 8 + 29.35 = 168.95.
    const double block = 20 * 1.35 + (76 * 1.35 + 2) + 8 + row21; // label, number, dashed rule, type row
    EXPECT_NEAR(height(ordered) - h0, block, 1.01);
    // The number 12 is still set, so the order type alone hides the block.
    ordered.orderType = u"retail"_s;
    EXPECT_NEAR(height(ordered) - h0, 0, 1.01);
    ReceiptDoc credit = samples::creditNote();
    const int creditHeight = height(credit);
    // All three fields are set at once and the heights must be equal, without tolerance, because a
    // credit note shows neither the order block nor payment rows.
    credit.orderType = u"dine_in"_s;
    credit.dailyOrderNumber = 3;
    credit.paymentMethod = u"cash"_s;
    EXPECT_EQ(height(credit), creditHeight);
}
