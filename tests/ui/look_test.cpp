// The look the shared controls give every screen, measured rather than pictured: legibility of the theme's
// text on its fills, the icon and label of buttons, the chip's pill.
#include "support/ink_probe.h"
#include "ui/choice_row.h"
#include "ui/contrast.h"
#include "ui/status_chip.h"
#include "ui/card.h"
#include "ui/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QColor alpha(QColor c, double a)
{
    c.setAlphaF(float(a));
    return c;
}

std::string nameOf(Brightness b)
{
    return b == Brightness::dark ? "dark" : "light";
}

} // namespace

TEST(Contrast, RatioFollowsTheWcagFormula)
{
    EXPECT_NEAR(ui::contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(ui::contrastRatio(Qt::white, Qt::white), 1.0, 1e-9);
    // The grey the guidelines name as the lightest that passes on white, both ways round.
    EXPECT_NEAR(ui::contrastRatio(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.01);
    EXPECT_NEAR(ui::contrastRatio(Qt::white, QColor(0x76, 0x76, 0x76)), 4.54, 0.01);
    // Half-transparent black over white shows mid grey.
    EXPECT_EQ(ui::over(QColor(0, 0, 0, 128), Qt::white).red(), 127);
}

TEST(Contrast, ReadableInkKeepsItsHueAndOnlyMovesAsFarAsNeeded)
{
    struct Row {
        QColor ink, fill;
    };
    for (const Row &r : std::vector<Row>{{tone::teal, Qt::white},
                                         {tone::amber, QColor(0xFA, 0xF3, 0xE6)},
                                         {tone::red, QColor(0x15, 0x1F, 0x1C)},
                                         {QColor(0x80, 0x80, 0x80), QColor(0x90, 0x90, 0x90)}}) {
        const QColor out = ui::readableOn(r.ink, r.fill);
        EXPECT_GE(ui::contrastRatio(out, r.fill), ui::textContrast) << r.ink.name().toStdString();
        if (r.ink.hslHue() >= 0) {
            EXPECT_NEAR(out.hslHue(), r.ink.hslHue(), 3) << r.ink.name().toStdString();
        }
    }
    // Already legible: unchanged.
    EXPECT_EQ(ui::readableOn(QColor(0x2C, 0x3E, 0x50), Qt::white), QColor(0x2C, 0x3E, 0x50));
}

// Every text the theme sets on a fill, in light and dark. All are held to 4.5:1: none is large enough
// (18 pt, or 14 pt bold) for the 3:1 the guidelines allow large text, so no pair relies on it. Disabled
// buttons are left out, as the guidelines leave inactive controls out.
TEST(Contrast, EveryTextOnAFillOfTheThemeReadsAtFourAndAHalf)
{
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        const Theme theme = buildTheme(b);
        setCurrentTheme(theme);
        const ThemeColors &c = theme.colors;
        struct Pair {
            const char *what;
            QColor ink, fill;
        };
        std::vector<Pair> pairs = {
            {"filled button", c.onPrimary, c.primary},
            {"filled button under the pointer", c.onPrimary, c.primaryHover},
            {"filled button pressed", c.onPrimary, c.primaryPressed},
            {"selected rail item", c.onPrimary, c.primary},
            {"danger button, error message", Qt::white, c.error},
            {"danger button under the pointer", Qt::white, c.errorHover},
            {"floating message", c.onSnack, c.snack},
            {"tooltip", c.surface, ui::over(alpha(c.onSurface, 0.92), c.background)},
            {"text on a card", c.onSurface, c.surface},
            {"text on the page", c.onSurface, c.background},
            {"text in a field", c.onSurface, c.fieldFill},
            {"muted text on a card", c.muted, c.surface},
            {"chosen segment or chip", c.onSurface, c.secondaryContainer},
            {"chosen entry of a drop-down", c.onSurface, c.primaryContainer},
            {"outlined and text buttons on a card", c.primary, c.surface},
            {"text buttons and tabs on the page", c.primary, c.background},
            {"rail: names and the operator", Qt::white, c.rail},
            {"rail: titles of the other sections", ui::over(QColor(255, 255, 255, 215), c.rail), c.rail},
            {"rail: the lock's subtitle", ui::over(QColor(255, 255, 255, 160), c.rail), c.rail},
        };
        for (const QColor &tone : {tone::red, tone::amber, tone::green, tone::teal, tone::blue, c.primary}) {
            pairs.push_back({"chip on a card", ui::chipInk(tone), ui::over(ui::chipFill(tone), c.surface)});
            pairs.push_back({"chip on the page", ui::chipInk(tone), ui::over(ui::chipFill(tone), c.background)});
        }
        for (const Pair &p : pairs)
            EXPECT_GE(ui::contrastRatio(p.ink, p.fill), ui::textContrast)
                << nameOf(b) << ": " << p.what << " " << p.ink.name().toStdString() << " on "
                << p.fill.name().toStdString();
        // The rail stands apart from the page and from the cards beside it.
        EXPECT_GE(ui::contrastRatio(c.rail, c.background), 1.3) << nameOf(b);
        EXPECT_GE(ui::contrastRatio(c.rail, c.surface), 1.25) << nameOf(b);
    }
    setCurrentTheme(buildTheme(Brightness::light));
}

namespace {

// The icon at the reading start (the right in Arabic), the whole label beside it, a small gap between.
void expectIconBesideFullLabel(QAbstractButton *b, Brightness brightness)
{
    const std::string what = nameOf(brightness) + " " + b->text().toStdString();
    EXPECT_GE(b->width(), b->sizeHint().width()) << what;
    const ink_probe::ButtonInk ink = ink_probe::buttonInk(b);
    ASSERT_FALSE(ink.icon.isEmpty()) << what;
    ASSERT_FALSE(ink.label.isEmpty()) << what;
    EXPECT_EQ(ink.icon.size(), b->iconSize()) << what << " (icon cut)";
    EXPECT_FALSE(ink.icon.intersects(ink.label)) << what;
    EXPECT_GT(ink.icon.left(), ink.label.right()) << what << " (icon not at the start)";
    EXPECT_LE(ink.icon.left() - ink.label.right() - 1, 10) << what << " (icon far from its label)";
    EXPECT_GE(ink.label.width(), b->fontMetrics().horizontalAdvance(b->text()) - 6) << what << " (label hidden)";
}

} // namespace

TEST(IconButtons, IconSitsAtTheStartRightBesideItsWholeLabel)
{
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
        ink_probe::applyTheme(brightness);
        QWidget window;
        window.setLayoutDirection(Qt::RightToLeft);
        auto *col = new QVBoxLayout(&window);
        const QIcon anyIcon = icons::icon(icons::lock, currentTheme().colors.primary, 18);
        // A filled button and an outlined one stretched far wider than their content.
        auto *filled = new QPushButton(anyIcon, u"تأكيد البيع"_s, &window);
        auto *outlined = new QPushButton(anyIcon, u"قفل الآن"_s, &window);
        outlined->setProperty("variant", u"outlined"_s);
        auto *wide = new QHBoxLayout;
        wide->addWidget(filled, 1);
        wide->addWidget(outlined, 1);
        col->addLayout(wide);
        // Four outlined buttons in a row of a window narrower than they are together: none is squeezed
        // under its label.
        QWidget narrowWindow;
        narrowWindow.setLayoutDirection(Qt::RightToLeft);
        auto *narrow = new QHBoxLayout(&narrowWindow);
        QList<QPushButton *> row;
        for (const QString &label : {u"سياسة الخصوصية"_s, u"الشروط والأحكام"_s, u"الدعم الفني"_s, u"التراخيص"_s}) {
            auto *b = new QPushButton(anyIcon, label, &narrowWindow);
            b->setProperty("variant", u"outlined"_s);
            narrow->addWidget(b);
            row << b;
        }
        narrow->addStretch(1);
        narrowWindow.resize(400, 80);
        narrowWindow.show();
        auto *text = new QPushButton(anyIcon, u"تسجيل الخروج"_s, &window);
        text->setProperty("variant", u"text"_s);
        col->addWidget(text);
        // Segments of a choice row are as wide as the row shares out; chips as wide as their labels.
        auto *segments = new ui::ChoiceRow(ui::ChoiceRow::Look::segmented,
                                           {{u"person"_s, u"فرد"_s, icons::person}, {u"business"_s, u"منشأة"_s, icons::business}},
                                           u"person"_s, &window);
        col->addWidget(segments);
        auto *chips = new ui::ChoiceRow(ui::ChoiceRow::Look::chips,
                                        {{u"all"_s, u"الكل"_s, icons::inventory}, {u"low"_s, u"ناقص"_s, icons::warning}},
                                        u"all"_s, &window);
        col->addWidget(chips);
        window.resize(900, 420);
        window.show();
        QCoreApplication::processEvents();

        QList<QAbstractButton *> all = {filled, outlined, text};
        for (QPushButton *b : row)
            all << b;
        for (const QString &key : segments->keys())
            all << segments->button(key);
        for (const QString &key : chips->keys())
            all << chips->button(key);
        for (QAbstractButton *b : all)
            expectIconBesideFullLabel(b, brightness);
    }
    ink_probe::applyTheme(Brightness::light);
}

TEST(StatusChipLook, KeepsItsPillWhenTheCallerNamesIt)
{
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
        ink_probe::applyTheme(brightness);
        QWidget window;
        auto *col = new QVBoxLayout(&window);
        auto *card = new ui::Card({}, &window);
        auto *inside = new QWidget(card);
        auto *row = new QHBoxLayout(inside);
        auto *named = new ui::StatusChip({.label = u"متصل"_s, .color = tone::green}, inside);
        named->setObjectName(u"onlineChip"_s);
        auto *plain = new ui::StatusChip({.label = u"أختام 7"_s, .color = tone::amber}, inside);
        row->addWidget(named);
        row->addWidget(plain);
        row->addStretch(1);
        card->setChild(inside);
        col->addWidget(card);
        window.resize(500, 120);
        window.show();
        QCoreApplication::processEvents();
        const QColor surface = currentTheme().colors.surface;
        for (ui::StatusChip *chip : {named, plain}) {
            const QImage image = ink_probe::shot(chip);
            // Above the label, in the middle of the pill.
            const QColor shown = image.pixelColor(image.width() / 2, 2);
            const QColor expected = ui::over(ui::chipFill(chip->color()), surface);
            EXPECT_NE(shown.rgb(), surface.rgb()) << nameOf(brightness) << " " << chip->label().toStdString();
            EXPECT_NEAR(shown.red(), expected.red(), 4) << nameOf(brightness);
            EXPECT_NEAR(shown.green(), expected.green(), 4) << nameOf(brightness);
            EXPECT_NEAR(shown.blue(), expected.blue(), 4) << nameOf(brightness);
            // The round ends: the corner shows the card.
            EXPECT_EQ(image.pixelColor(0, 0).rgb(), surface.rgb()) << nameOf(brightness);
        }
    }
    ink_probe::applyTheme(Brightness::light);
}
