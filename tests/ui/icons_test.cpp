// The interface's glyphs: each one drawn whole, centred in its square and in its colour, at the screen's
// density.
#include "ui/icons.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

// The smallest rectangle holding every pixel with ink, and the colour of the most opaque of them.
struct Ink {
    QRect box;
    QColor strongest;
};

Ink inkOf(const QImage &image)
{
    Ink ink;
    int alpha = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() < 32)
                continue;
            ink.box |= QRect(x, y, 1, 1);
            if (c.alpha() > alpha) {
                alpha = c.alpha();
                ink.strongest = c;
            }
        }
    return ink;
}

} // namespace

TEST(Icons, AGlyphIsDrawnWholeCentredAndInItsColourAtEachDensity)
{
    struct Case {
        icons::Glyph glyph;
        int size;
        qreal dpr;
    };
    const QColor red(200, 30, 40);
    for (const Case c : {Case{icons::settings, 24, 1.0}, Case{icons::settings, 24, 2.0}, Case{icons::lock, 20, 1.0},
                         Case{icons::close, 26, 1.5}, Case{icons::sync, 40, 1.0}}) {
        SCOPED_TRACE(testing::Message() << "glyph " << int(c.glyph) << " at " << c.size << " px, density " << c.dpr);
        const QPixmap pm = icons::pixmap(c.glyph, c.size, red, c.dpr);
        EXPECT_EQ(pm.devicePixelRatio(), c.dpr);
        const QImage image = pm.toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), QSize(int(c.size * c.dpr), int(c.size * c.dpr)));
        const Ink ink = inkOf(image);
        ASSERT_FALSE(ink.box.isEmpty());
        // Whole: no ink on the square's edge, where a glyph drawn off its line would be cut.
        EXPECT_GT(ink.box.left(), 0);
        EXPECT_GT(ink.box.top(), 0);
        EXPECT_LT(ink.box.right(), image.width() - 1);
        EXPECT_LT(ink.box.bottom(), image.height() - 1);
        // Centred: these glyphs sit in the middle of their design square, to within a unit of its grid.
        const double unit = image.width() / 24.0;
        EXPECT_NEAR((ink.box.left() + ink.box.right() + 1) / 2.0, image.width() / 2.0, 1.5 * unit);
        EXPECT_NEAR((ink.box.top() + ink.box.bottom() + 1) / 2.0, image.height() / 2.0, 1.5 * unit);
        EXPECT_EQ(ink.strongest.rgb(), red.rgb());
    }
    // The same glyph in another colour is another pixmap.
    const QImage blue = icons::pixmap(icons::settings, 24, Qt::blue, 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(inkOf(blue).strongest.rgb(), QColor(Qt::blue).rgb());
}
