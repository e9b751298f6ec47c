/*
 * Exercises the page that lays out paragraphs and rasterises them for a thermal printer, mostly
 * through its measurements and single pixels rather than stored pictures. A page is built for a
 * dot width and a style, paragraphs are laid out and painted at the pen, and finish() turns the
 * pen position into the image height. Expected values are worked out from a 576-dot reference
 * width, so each size at 384 dots is two thirds of its unit value. The helpers reduce an image to
 * a dark-pixel count or a bounding box, which lets the riyal sign be compared with an outline
 * taken straight from its font.
 */
#include "printing/raster_page.h"

#include <QFontDatabase>
#include <QPainterPath>
#include <QRawFont>
#include <cmath>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The ink of one paragraph drawn alone on a small white image.
QImage ink(const Paragraph &p, RasterPage &page)
{
    // The pen is moved past the paragraph by hand, because finish() sizes the image from the pen
    // and the text would otherwise lie outside the height counted for it.
    page.paint(p, 0, page.pen, Qt::black);
    page.pen += p.height;
    return page.finish();
}

// Uses the same threshold of 128 as bounds(), so antialiased edge pixels are judged alike in both
// measures.
qint64 darkCount(const QImage &img)
{
    qint64 n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += qGray(img.pixel(x, y)) < 128;
    return n;
}

// Reference drawing that goes round the page's text layout: the glyph outline is filled directly,
// with its origin 10 dots from the left and its baseline at y = 45, which leaves room for a
// 40-pixel sign in the 60 × 60 image.
QImage riyalGlyph(double pixelSize)
{
    QRawFont raw = QRawFont::fromFont(QFont(RasterPage::riyalFamily()));
    raw.setPixelSize(pixelSize);
    const QList<quint32> glyphs = raw.glyphIndexesForString(QString(QChar(0x20C1)));
    QImage img(60, 60, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter painter(&img);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(raw.pathForGlyph(glyphs.first()).translated(10, 45), Qt::black);
    return img;
}

QRect bounds(const QImage &img)
{
    // Starts as a null rectangle, which takes on the first dark pixel when united with it. An
    // image without dark pixels therefore gives an invalid rectangle.
    QRect r;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 128)
                r |= QRect(x, y, 1, 1);
    return r;
}

} // namespace

TEST(RasterPage, GeometryAtBothWidths)
{
    // 384 / 576 = 0.6667, the margin is 14 × 0.6667 = 9.33, and the content is 384 − 2 × 9.33 =
    // 365.33. The pen starts one margin down.
    RasterPage narrow(384, PageStyle::receipt());
    EXPECT_NEAR(narrow.scale, 0.6667, 1e-4);
    EXPECT_NEAR(narrow.margin, 9.33, 5e-3);
    EXPECT_NEAR(narrow.contentWidth, 365.33, 5e-3);
    EXPECT_DOUBLE_EQ(narrow.pen, narrow.margin);
    RasterPage wide(576, PageStyle::receipt());
    EXPECT_DOUBLE_EQ(wide.scale, 1);
    EXPECT_DOUBLE_EQ(wide.margin, 14);
    EXPECT_DOUBLE_EQ(wide.contentWidth, 548);
}

TEST(RasterPage, LineBoxesComeFromTheFactorNotTheFace)
{
    struct Case {
        int width;
        PageStyle style;
        double factor;
    } cases[] = {{576, PageStyle::receipt(), 1.35}, {384, PageStyle::receipt(), 1.35}, {576, PageStyle::kitchen(), 1.3}};
    for (const Case &c : cases) {
        RasterPage page(c.width, c.style);
        const double s = page.scale;
        // One line of size 21 is 28.35 high on the wide receipt, 18.9 at 384 dots and 27.3 in the
        // kitchen style, whatever the font's own metrics are.
        const Paragraph one = page.layout(u"الإجمالي"_s, {21, 700}, page.contentWidth);
        EXPECT_NEAR(one.height, 21 * s * c.factor, 1e-9);
        const Paragraph two = page.layout(u"سطر\nسطر ثان"_s, {21, 400}, page.contentWidth);
        EXPECT_NEAR(two.height, 2 * 21 * s * c.factor, 1e-9);
        // A long text wraps inside its width and grows by whole line boxes.
        const Paragraph wrapped = page.layout(u"كلمة "_s.repeated(40), {20, 400}, page.contentWidth);
        EXPECT_LE(wrapped.width, page.contentWidth);
        // Dividing by one line box gives the line count. Above 1.5 proves that the text wrapped,
        // and closeness to a whole number proves that no line has a height of its own.
        const double lines = wrapped.height / (20 * s * c.factor);
        EXPECT_GT(lines, 1.5);
        EXPECT_NEAR(lines, std::round(lines), 1e-9);
    }
}

TEST(RasterPage, FractionalSizesScaleAt384)
{
    RasterPage wide(576, PageStyle::receipt());
    RasterPage narrow(384, PageStyle::receipt());
    const QString text = u"1,234.56"_s;
    const Paragraph a = wide.layout(text, {21, 700}, 500, Qt::AlignLeft, Qt::LeftToRight);
    const Paragraph b = narrow.layout(text, {21, 700}, 500, Qt::AlignLeft, Qt::LeftToRight);
    // 14 units at 384 dots: a fractional size, shrunk in proportion rather than snapped to whole pixels.
    EXPECT_NEAR(b.width / a.width, 384.0 / 576, 0.02);
}

TEST(RasterPage, HeightIsTheCeilingOfThePenAndBelowTheFillIsTransparent)
{
    RasterPage page(384, PageStyle::kitchen());
    page.pen = 123.2;
    const QImage img = page.finish(); // + 4·m
    EXPECT_EQ(img.width(), 384);
    // 123.2 + 37.33 = 160.53, so the image is 161 rows high.
    EXPECT_EQ(img.height(), int(std::ceil(123.2 + 4 * 14 * 384 / 576.0)));
    EXPECT_EQ(img.pixelColor(10, 5), QColor(Qt::white));

    PageStyle tiny = PageStyle::receipt();
    // At 576 dots the scale is 1, so the white fill covers rows 0 to 9. Row 9 is still opaque and
    // row 11 is already clear.
    tiny.fillHeight = 10;
    RasterPage tall(576, tiny);
    tall.pen = 40;
    const QImage t = tall.finish();
    EXPECT_EQ(qAlpha(t.pixel(5, 9)), 255);
    EXPECT_EQ(qAlpha(t.pixel(5, 11)), 0);
}

TEST(RasterPage, DashesStartAtTheMarginEveryTenUnits)
{
    RasterPage page(576, PageStyle::receipt());
    page.dashed();
    const int y = int(page.pen - 4); // the dash line, gap 8 halves around it
    const QImage img = page.finish();
    // Dashes start at 14 + 10·n and are 5 dots long, so 16, 26 and 556 (n = 54, start 554) each
    // lie two dots into a dash, and 21 lies two dots into a gap.
    EXPECT_LT(qGray(img.pixel(16, y)), 128);  // inside the first dash (14..19)
    EXPECT_GT(qGray(img.pixel(21, y)), 200);  // the gap after it
    EXPECT_LT(qGray(img.pixel(26, y)), 128);  // the second dash (24..29)
    // The last dash starts before the right margin (x = 554) and may run past it.
    EXPECT_LT(qGray(img.pixel(556, y)), 128);
}

TEST(RasterPage, RiyalSignIsDrawnFromItsOwnFace)
{
    ASSERT_FALSE(RasterPage::riyalFamily().isEmpty());
    EXPECT_TRUE(QRawFont::fromFont(QFont(RasterPage::riyalFamily())).supportsCharacter(QChar(0x20C1)));
    EXPECT_TRUE(QFontDatabase::families().contains(u"Cairo"_s));

    RasterPage page(576, PageStyle::receipt());
    const QImage sign = ink(page.layout(QString(QChar(0x20C1)), {40, 400}, 200, Qt::AlignLeft, Qt::LeftToRight), page);
    RasterPage other(576, PageStyle::receipt());
    // A private-use code point no face has: whatever the missing-glyph drawing is, it is not the sign.
    const QImage missing = ink(other.layout(QString(QChar(0xE0FF)), {40, 400}, 200, Qt::AlignLeft, Qt::LeftToRight), other);

    const QRect drawn = bounds(sign);
    // Size 40 at scale 1 matches the 40-pixel reference. Only extents and ink are compared, since
    // the two images place the sign at different positions.
    const QRect expected = bounds(riyalGlyph(40));
    ASSERT_TRUE(drawn.isValid());
    EXPECT_NEAR(drawn.width(), expected.width(), 2);
    EXPECT_NEAR(drawn.height(), expected.height(), 2);
    EXPECT_NEAR(double(darkCount(sign)), double(darkCount(riyalGlyph(40))), darkCount(riyalGlyph(40)) * 0.1);
    EXPECT_NE(bounds(missing).size(), drawn.size());
}
