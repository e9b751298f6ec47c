/*
 * Checks the ESC/POS bytes that escposFromImage builds from an image. expectedJob rebuilds a job
 * pixel by pixel with a plain, slow reading of the layout, and several tests compare the two byte
 * for byte. Other tests pin literal offsets, the black threshold and the pixel formats, so a
 * mistake shared by both builders would still show. The last test goes the other way and decodes a
 * job back into an image.
 */
#include "printing/escpos.h"
#include "support/escpos_decoder.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

QImage white(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::white);
    return img;
}

// The bytes a job must have, built independently from the ESC/POS layout.
QByteArray expectedJob(const QImage &img, bool drawer)
{
    // The order is fixed: reset (2 bytes), the optional drawer pulse (5 bytes), the raster bands,
    // then feed (3 bytes) and cut (4 bytes). The offsets used in the tests below rest on these
    // sizes.
    QByteArray out = hex("1b40");
    if (drawer)
        out += hex("1b700019fa");
    // Rounds up to whole bytes, so 383 pixels still take 48 bytes per row and 2100 take 263.
    const int b = (img.width() + 7) / 8;
    // A band holds at most 256 rows and the last one takes what is left: 257 rows give bands of
    // 256 and 1. At height 0 the loop never runs and the job has no raster block.
    for (int r = 0; r < img.height(); r += 256) {
        const int n = std::min(256, img.height() - r);
        out += hex("1d763000");
        // Both sizes go low byte first. A row of 263 bytes is sent as 7, 1 and a band of 256 rows
        // as 0, 1.
        out += char(b % 256);
        out += char(b / 256);
        out += char(n % 256);
        out += char(n / 256);
        for (int i = 0; i < n; ++i) {
            for (int byte = 0; byte < b; ++byte) {
                uchar v = 0;
                for (int bit = 0; bit < 8; ++bit) {
                    const int x = byte * 8 + bit;
                    // Columns beyond the right edge keep their bit at 0, which is paper, so the
                    // padding prints nothing.
                    if (x >= img.width())
                        continue;
                    // pixelColor gives the straight colour for a premultiplied image too, so one
                    // threshold serves every format.
                    const QColor c = img.pixelColor(x, r + i);
                    const bool black = c.alpha() > 128 && (299 * c.red() + 587 * c.green() + 114 * c.blue()) / 1000 < 150;
                    // The leftmost pixel of a byte is its highest bit.
                    if (black)
                        v |= 0x80 >> bit;
                }
                out += char(v);
            }
        }
    }
    out += hex("1b6404");
    out += hex("1d564200");
    return out;
}

} // namespace

TEST(Escpos, LayoutOf576By300WithAndWithoutDrawer)
{
    QImage img = white(576, 300);
    img.setPixelColor(0, 0, Qt::black);     // first bit of the first band
    img.setPixelColor(575, 299, Qt::black); // last bit of the last band
    img.setPixelColor(9, 256, Qt::black);   // first row of band 2, byte 1, bit value 0x40

    for (const bool drawer : {true, false}) {
        SCOPED_TRACE(drawer);
        const QByteArray job = escposFromImage(img, drawer);
        const int head = drawer ? 7 : 2;
        // 300 rows split into 256 and 44, at 72 bytes a row: 21630 bytes with the drawer pulse,
        // 21625 without.
        ASSERT_EQ(job.size(), head + 8 + 72 * 256 + 8 + 72 * 44 + 3 + 4);
        EXPECT_EQ(job.left(head), drawer ? hex("1b401b700019fa") : hex("1b40"));
        EXPECT_EQ(job.mid(head, 8), hex("1d76300048000001"));
        EXPECT_EQ(uchar(job.at(head + 8)), 0x80);
        const int band2 = head + 8 + 72 * 256;
        EXPECT_EQ(job.mid(band2, 8), hex("1d7630004800" "2c00"));
        EXPECT_EQ(uchar(job.at(band2 + 8 + 1)), 0x40);
        EXPECT_EQ(uchar(job.at(band2 + 8 + 72 * 44 - 1)), 0x01);
        EXPECT_EQ(job.right(7), hex("1b64041d564200"));
        EXPECT_EQ(job, expectedJob(img, drawer));
    }
}

TEST(Escpos, WidthsHeightsAndBandBoundaries)
{
    struct Case {
        int w, h;
        int rowBytes;
        QList<int> bands;
    } cases[] = {
        {384, 10, 48, {10}}, {383, 10, 48, {10}}, {576, 256, 72, {256}}, {576, 257, 72, {256, 1}},
        {576, 512, 72, {256, 256}}, {576, 0, 72, {}}, {2100, 3, 263, {3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(u"%1x%2"_s.arg(c.w).arg(c.h).toStdString());
        QImage img = white(c.w, c.h);
        for (int y = 0; y < c.h; ++y)
            img.setPixelColor(c.w - 1, y, Qt::black); // last column: its bit, and no bit past it
        const QByteArray job = escposFromImage(img, false);
        EXPECT_EQ(job, expectedJob(img, false));
        // Without the drawer the first band header follows the two reset bytes directly.
        qsizetype at = 2;
        for (int n : c.bands) {
            EXPECT_EQ(uchar(job.at(at + 4)), c.rowBytes % 256);
            EXPECT_EQ(uchar(job.at(at + 5)), c.rowBytes / 256);
            EXPECT_EQ(uchar(job.at(at + 6)), n % 256);
            EXPECT_EQ(uchar(job.at(at + 7)), n / 256);
            // The last byte of the band's first row. At width 383 the black column is 382, bit 382
            // % 8 = 6, so the byte must be 0x02; a set padding bit would make it 0x03.
            const uchar last = uchar(job.at(at + 8 + c.rowBytes - 1));
            EXPECT_EQ(last, uchar(0x80 >> ((c.w - 1) % 8)));
            at += 8 + qsizetype(n) * c.rowBytes;
        }
        // After the last band only the feed and cut remain, so no extra or empty band can hide in
        // the job.
        EXPECT_EQ(at, job.size() - 7);
    }
    EXPECT_EQ(escposFromImage(white(576, 0), true), hex("1b401b700019fa1b64041d564200"));
    EXPECT_EQ(escposFromImage(white(576, 0), false), hex("1b401b64041d564200"));
}

TEST(Escpos, PixelThreshold)
{
    struct Case {
        QColor colour;
        bool black;
    } cases[] = {
        {QColor(0, 0, 0, 255), true},
        {QColor(255, 255, 255, 255), false},
        {QColor(0, 0, 0, 0), false},         // transparent is paper whatever its colour
        {QColor(0, 0, 0, 128), false},       // alpha exactly 128 is white
        {QColor(0, 0, 0, 129), true},        // straight alpha, not premultiplied: still black
        {QColor(150, 150, 150, 255), false}, // luminance 150
        {QColor(149, 149, 149, 255), true},  // luminance 149
        {QColor(255, 0, 0, 255), true},      // red: 76
        {QColor(0, 255, 0, 255), true},      // green: (587·255) div 1000 = 149
        {QColor(0, 0, 255, 255), true},      // blue: 29
    };
    // The layouts a page is drawn in are read in place, the others through a conversion; a layout without
    // alpha takes only the opaque cases.
    for (const QImage::Format format : {QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied,
                                        QImage::Format_RGB32, QImage::Format_RGBA8888, QImage::Format_RGB888}) {
        for (const Case &c : cases) {
            // Eight pixels by one row make a single raster byte, found at offset 2 + 8.
            QImage img(8, 1, format);
            if (!img.hasAlphaChannel() && c.colour.alpha() != 255)
                continue;
            SCOPED_TRACE(u"format %1, %2"_s.arg(int(format)).arg(c.colour.name(QColor::HexArgb)).toStdString());
            // The other seven pixels are paper, so the byte is exactly 0x80 or 0x00 depending on
            // the first pixel alone.
            img.fill(img.hasAlphaChannel() ? Qt::transparent : Qt::white);
            img.setPixelColor(0, 0, c.colour);
            const QByteArray job = escposFromImage(img, false);
            EXPECT_EQ(uchar(job.at(2 + 8)), c.black ? 0x80 : 0x00);
        }
    }
}

TEST(Escpos, APageDrawnPartlyOverTransparencyReadsAsItsStraightColours)
{
    // A page as the receipt is drawn: premultiplied, with edges of glyphs and of the logo at every alpha.
    QImage img(576, 40, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixelColor(x, y, QColor((x * 7) % 256, (y * 13) % 256, (x + y) % 256, (x * 3 + y * 5) % 256));
    // Both sides read the stored image, so colour lost to premultiplying at low alpha affects them
    // alike and cannot cause a mismatch.
    EXPECT_EQ(escposFromImage(img, true), expectedJob(img, true));
}

TEST(Escpos, DecoderReadsTheJobBack)
{
    QImage img = white(384, 300);
    for (int y = 40; y < 260; ++y)
        for (int x = 100; x < 120; ++x)
            img.setPixelColor(x, y, Qt::black);
    const auto job = testing_support::decodeEscpos(escposFromImage(img, true));
    ASSERT_TRUE(job.valid) << job.error.toStdString();
    EXPECT_TRUE(job.drawerPulse);
    // 300 rows need a band of 256 and one of 44; the black block spans rows 40 to 259 and so
    // crosses the seam between them.
    EXPECT_EQ(job.bands, 2);
    EXPECT_EQ(job.feedLines, 4);
    ASSERT_EQ(job.image.size(), img.size());
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 384; ++x)
            ASSERT_EQ(job.image.pixelColor(x, y) == Qt::black, img.pixelColor(x, y) == Qt::black) << x << "," << y;
}
