// The sign of a free line ("مجاني 🎁") draws in colour in both themes: a face with colour emoji is there and
// the toolkit falls back to it from the program's own face, which has no emoji.
#include "features/pos/cart_totals.h"
#include "support/ink_probe.h"
#include "support/screenshot.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QColor>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(GiftSign, DrawsInColourInBothThemes)
{
    CartLine line;
    line.productId = u"p1"_s;
    line.name = u"قهوة"_s;
    line.qty = 1;
    line.free = true;
    ASSERT_TRUE(lineAmountText(line).contains(u"🎁"_s));
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        const char *theme = b == Brightness::dark ? "dark" : "light";
        ink_probe::applyTheme(b);
        QWidget host;
        host.setAutoFillBackground(true);
        auto *row = new QHBoxLayout(&host);
        // As the cart row shows it, at a size the eye can check in the picture.
        QLabel *amount = ui::label(lineAmountText(line), textRole::bodySmall, &host);
        amount->setStyleSheet(u"font-size: 28px;"_s);
        row->addWidget(amount);
        host.resize(240, 60);
        host.show();
        const QImage shot = testing_support::stillGrab(&host);
        testing_support::saveScreenshot(&host, u"gift-sign-"_s + QString::fromLatin1(theme));
        // The theme's text and page are greys and greens of low saturation; the gift is red and yellow.
        int coloured = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor px = shot.pixelColor(x, y);
                if (px.hsvSaturation() > 150 && px.value() > 120 && (px.hue() < 70 || px.hue() > 330))
                    ++coloured;
            }
        EXPECT_GT(coloured, 40) << theme << " (the sign draws as an empty box or in one ink)";
    }
    ink_probe::applyTheme(Brightness::light);
}
