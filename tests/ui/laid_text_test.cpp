// Text drawn from a kept layout must come out as the painter's own drawText draws it, pixel for pixel, in
// every alignment, direction and clip the screens use, and the second time as the first.
#include "printing/fonts.h"
#include "ui/laid_text.h"
#include "ui/laid_text_style.h"
#include "core/format.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Renders the same text by two routes, Qt's own drawing and the program's ui::drawText,
// ui::drawElidedText or LaidTextStyle, and compares the images exactly. painted builds both sides
// from one Case with the same image, font and pen, so the drawing call is the only difference
// between them. Where the functions are called directly, the program's side is drawn twice, so
// that a layout kept from the first call is held to the same pixels. Each test registers the
// application's fonts first, because fonts::cairo is requested by name and Qt would otherwise
// substitute another family on both sides.
struct Case {
    const char *what;
    QString text;
    // Alignment and text flags joined in one int, the form QPainter::drawText takes.
    int flags;
    QRectF rect;
    // Decides which edge AlignLeading means, and whether left and right are swapped when
    // AlignAbsolute is absent.
    Qt::LayoutDirection painterDirection;
    int pixelSize;
    QFont::Weight weight;
};

// Draws the case on a fresh image, through ui::drawText when kept is true and through the painter
// itself otherwise. Whatever affects the pixels must be set before that branch, or the two sides
// stop being comparable.
QImage painted(const Case &c, bool kept)
{
    // No case's box is larger than this image and many are smaller, so ink that escapes a box
    // still shows. With the box at x 20 to 110, for instance, a missing clip would leave marks
    // outside that span and fail the comparison.
    QImage image(240, 90, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setLayoutDirection(c.painterDirection);
    QFont f(fonts::cairo);
    // A size in pixels keeps the glyphs independent of the image's resolution in dots per inch.
    f.setPixelSize(c.pixelSize);
    f.setWeight(c.weight);
    p.setFont(f);
    p.setPen(QColor(0x22, 0x25, 0x28));
    if (kept)
        ui::drawText(&p, c.rect, c.flags, c.text);
    else
        p.drawText(c.rect, c.flags, c.text);
    return image;
}

} // namespace

TEST(LaidText, DrawsWhatThePainterDrawsTheFirstTimeAndEveryTimeAfter)
{
    fonts::registerAppFonts();
    const QString price = ltr(u"1,234.50"_s) + u" \u20C1"_s;
    // In a right-to-left painter Qt mirrors a plain AlignRight to the left edge. AlignAbsolute
    // stops that, so this stays at the right, where Arabic starts.
    const int start = Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter;
    // Each row varies what could make a kept layout differ: direction, alignment, wrapping,
    // clipping or weight. The fractional box of "bottom and centred" exposes differences in
    // rounding, and 30 px text in a box 12 px high exposes vertical clipping. A new flag or text
    // form handled by ui::drawText belongs here as another row.
    const std::vector<Case> cases = {
        {"an Arabic name, centred", u"قهوة عربية"_s, Qt::AlignCenter, QRectF(10, 10, 200, 40), Qt::RightToLeft, 13, QFont::Bold},
        {"at the right edge, absolute", u"قهوة عربية"_s, start, QRectF(10, 10, 200, 40), Qt::RightToLeft, 13, QFont::Bold},
        {"leading, read right to left", u"حليب"_s, Qt::AlignLeading | Qt::AlignTop, QRectF(0, 0, 240, 90), Qt::RightToLeft, 16, QFont::Normal},
        {"leading, read left to right", u"Milk 1L"_s, Qt::AlignLeading | Qt::AlignTop, QRectF(0, 0, 240, 90), Qt::LeftToRight, 16, QFont::Normal},
        {"a price run inside Arabic", u"السعر "_s + price, start, QRectF(4, 20, 230, 30), Qt::RightToLeft, 13, QFont::Bold},
        {"the price alone, left", price, Qt::AlignAbsolute | Qt::AlignLeft | Qt::AlignVCenter, QRectF(4, 20, 230, 30), Qt::RightToLeft, 13, QFont::Bold},
        {"bottom and centred", u"خروج"_s, Qt::AlignBottom | Qt::AlignHCenter, QRectF(0.5, 0.25, 200.5, 60.75), Qt::RightToLeft, 12, QFont::Bold},
        {"too long: clipped to its box", u"اسم طويل جداً لا يتسع في المربع الصغير"_s, start, QRectF(20, 10, 90, 30), Qt::RightToLeft, 14, QFont::Bold},
        {"too long, not clipped", u"اسم طويل جداً لا يتسع"_s, start | Qt::TextDontClip, QRectF(120, 10, 60, 30), Qt::RightToLeft, 14, QFont::Bold},
        {"too tall: clipped", u"٤٢"_s, Qt::AlignCenter, QRectF(10, 10, 100, 12), Qt::RightToLeft, 30, QFont::Black},
        {"forced left to right", u"INV-0042 ٢٠٢٦"_s, Qt::AlignVCenter | Qt::TextForceLeftToRight, QRectF(0, 0, 240, 90), Qt::RightToLeft, 13, QFont::Normal},
        {"a button's mnemonic flag, no mnemonic", u"دفع نقدي"_s, Qt::AlignCenter | Qt::TextShowMnemonic, QRectF(0, 0, 240, 90), Qt::RightToLeft, 13, QFont::Bold},
        {"an ampersand without mnemonics", u"Salt & Pepper"_s, Qt::AlignCenter, QRectF(0, 0, 240, 90), Qt::RightToLeft, 13, QFont::Bold},
        {"wrapped, right to left", u"اسم طويل يلتف على سطرين في المربع"_s, start | Qt::TextWordWrap, QRectF(10, 0, 120, 90), Qt::RightToLeft, 13, QFont::Bold},
        {"wrapped at several spaces", u"كلمة   كلمة   كلمة   كلمة   كلمة"_s, start | Qt::TextWordWrap, QRectF(10, 0, 90, 90), Qt::RightToLeft, 13, QFont::Bold},
        {"wrapped, leading", u"اسم طويل يلتف على سطرين في المربع"_s, Qt::AlignLeading | Qt::TextWordWrap, QRectF(10, 0, 120, 90), Qt::RightToLeft, 13, QFont::Bold},
        {"wrapped, centred", u"ملاحظة طويلة تلتف على أكثر من سطر واحد"_s, Qt::AlignCenter | Qt::TextWordWrap, QRectF(10, 0, 130, 90), Qt::RightToLeft, 12, QFont::Normal},
        {"wrapped, left to right", u"A long English note that wraps"_s, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, QRectF(10, 0, 110, 90), Qt::LeftToRight, 13, QFont::Normal},
        {"wrapped, right, left to right", u"A long English note that wraps"_s, Qt::AlignRight | Qt::TextWordWrap, QRectF(10, 0, 110, 90), Qt::LeftToRight, 13, QFont::Normal},
        {"wrapped past its box's bottom", u"اسم طويل يلتف على أسطر كثيرة لا يتسع لها المربع أبداً"_s, start | Qt::TextWordWrap, QRectF(10, 5, 100, 40), Qt::RightToLeft, 13, QFont::Bold},
        {"wrapped past it, not clipped", u"اسم طويل يلتف على أسطر كثيرة لا يتسع لها"_s, start | Qt::TextWordWrap | Qt::TextDontClip, QRectF(10, 5, 100, 30), Qt::RightToLeft, 13, QFont::Bold},
        {"a word wider than its box", u"كلمةطويلةجداًبلافواصل"_s, start | Qt::TextWordWrap, QRectF(60, 5, 60, 40), Qt::RightToLeft, 13, QFont::Bold},
        // Left to the painter itself: the same pixels either way.
        {"a mnemonic", u"&حفظ"_s, Qt::AlignCenter | Qt::TextShowMnemonic, QRectF(0, 0, 240, 90), Qt::RightToLeft, 13, QFont::Bold},
        {"a space at the end", u"قهوة "_s, start, QRectF(10, 0, 120, 90), Qt::RightToLeft, 13, QFont::Bold},
        {"two lines", u"سطر\nسطر آخر"_s, Qt::AlignCenter, QRectF(10, 0, 120, 90), Qt::RightToLeft, 13, QFont::Bold},
    };
    for (const Case &c : cases) {
        // The reference is drawn anew for each case by the installed Qt, so no stored picture has
        // to match a particular platform's font rendering.
        const QImage expected = painted(c, false);
        EXPECT_TRUE(painted(c, true) == expected) << c.what;
        // The same case again, now that its layout may already be kept: a position or clip carried
        // over wrongly from the first drawing would show here.
        EXPECT_TRUE(painted(c, true) == expected) << c.what << ", drawn again";
    }
}

TEST(LaidText, AKeptLayoutHoldsNoCallersText)
{
    fonts::registerAppFonts();
    QString name = u"اسم من كتالوج سابق"_s;
    // A string literal's QString points at static data and owns no buffer. Detaching gives name a
    // buffer of its own, whose sharing can then be observed.
    name.detach();
    {
        // The Case holds a second reference to name's buffer. The inner block destroys it before
        // the check, so only a reference kept by the drawing code could remain.
        const Case c{"", name, Qt::AlignCenter, QRectF(0, 0, 240, 90), Qt::RightToLeft, 13, QFont::Bold};
        painted(c, true);
    }
    // True only if name is again the sole owner of its buffer. A kept layout that stored the
    // caller's QString would still share it and fail this.
    EXPECT_TRUE(name.isDetached());
}

// Labels and buttons under the style, a style sheet over it or not, look as they do under the platform's.
TEST(LaidText, TheStyleDrawsLabelsAndButtonsAsThePlatformsStyleDoes)
{
    fonts::registerAppFonts();
    // QWidget::setStyle does not take ownership, so the style is declared here, where it outlives
    // the widgets of every shot.
    ui::LaidTextStyle laid;
    // A null style leaves the widgets with the application's own, which gives the reference
    // picture.
    const auto shot = [](QStyle *style, const QString &sheet) {
        QWidget page;
        page.setLayoutDirection(Qt::RightToLeft);
        page.resize(320, 120);
        QFont f(fonts::cairo);
        f.setPixelSize(14);
        page.setFont(f);
        auto *label = new QLabel(u"الإجمالي "_s + ltr(u"57.50"_s), &page);
        // Fixed geometry instead of a layout: a style's size hints cannot move the widgets, so a
        // difference between the pictures comes from the drawing.
        label->setGeometry(10, 10, 300, 30);
        auto *button = new QPushButton(u"دفع نقدي"_s, &page);
        button->setGeometry(10, 50, 140, 40);
        auto *off = new QPushButton(u"معطّل"_s, &page);
        off->setGeometry(170, 50, 140, 40);
        // Disabled text is drawn with other colours than enabled text, so it needs a widget of its
        // own.
        off->setEnabled(false);
        for (QWidget *w : {static_cast<QWidget *>(label), static_cast<QWidget *>(button), static_cast<QWidget *>(off)}) {
            // A style set on a widget does not pass to its children, so setting it on the page
            // would leave the label and the buttons untested.
            if (style)
                w->setStyle(style);
            w->setStyleSheet(sheet);
        }
        // grab renders the page with its children although it was never shown.
        return page.grab().toImage();
    };
    // Without a sheet the style is used directly. With one, Qt's style sheet style sits over it,
    // and the bold text, padding and background follow the sheet's rules.
    for (const QString &sheet : {QString(), u"QPushButton { border-radius: 10px; background: #E8F0EE; padding: 4px; font-weight: 700; }"_s}) {
        const QImage expected = shot(nullptr, sheet);
        EXPECT_TRUE(shot(&laid, sheet) == expected) << sheet.toStdString();
    }
}

// A text cut to its box is the painter's text cut by the font's metrics, drawn the same, every time.
TEST(LaidText, ACutTextIsTheFontsCutAndDrawsAlike)
{
    fonts::registerAppFonts();
    const int start = Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter;
    // The fractional width matters: the reference cuts the text to int(90.5) = 90 px but aligns it
    // in the 90.5 px box, and drawElidedText must arrive at both.
    for (const qreal width : {40.0, 90.5, 230.0}) {
        const QString text = u"مؤسسة الأمل التجارية للمواد الغذائية"_s;
        const QRectF box(5, 20, width, 30);
        // The reference cuts the text with QFontMetrics::elidedText and draws the result, while
        // drawElidedText gets the whole text and does both. ElideRight drops the end of the string
        // in logical order, which is on the left in Arabic.
        const auto paint = [&](bool kept) {
            QImage image(240, 90, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter p(&image);
            p.setLayoutDirection(Qt::RightToLeft);
            QFont f(fonts::cairo);
            f.setPixelSize(13);
            f.setBold(true);
            p.setFont(f);
            p.setPen(Qt::black);
            if (kept)
                ui::drawElidedText(&p, box, start, text);
            else
                p.drawText(box, start, QFontMetrics(f).elidedText(text, Qt::ElideRight, int(width)));
            return image;
        };
        const QImage expected = paint(false);
        EXPECT_TRUE(paint(true) == expected) << width;
        // The repeat must give the same cut as well as the same pixels, since a kept result made
        // for another width would end at a different letter.
        EXPECT_TRUE(paint(true) == expected) << width << ", drawn again";
    }
}
