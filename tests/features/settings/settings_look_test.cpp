// The settings screen as the themed root shows it: the buttons of the privacy and security cards and the
// test print with their icons beside whole labels, and the device card's connection chip on its pill.
#include "app/app_services.h"
#include "features/settings/settings_screen.h"
#include "support/app_harness.h"
#include "support/ink_probe.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "ui/contrast.h"
#include "ui/status_chip.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Checks the painted pixels, not just the widget properties, once in each theme. Each pass applies
// the theme first and then builds a new window, so no widget carries colours or sizes over from
// the pass before.
TEST(SettingsLook, IconButtonsAndTheConnectionChipInLightAndDark)
{
    testing_support::AppHarness app;
    app.signInDemo();
    app.unlock(app.bo.demoPin());
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        const std::string theme = b == Brightness::dark ? "dark" : "light";
        ink_probe::applyTheme(b);
        QWidget window;
        window.setLayoutDirection(Qt::RightToLeft);
        window.resize(1366, 820);
        auto *screen = new SettingsScreen(app.services(), &window);
        screen->resize(window.size());
        window.show();
        // The printer cards rebuild once their settings are read.
        const auto testPrints = [&] {
            QList<QPushButton *> found;
            for (QPushButton *button : screen->findChildren<QPushButton *>())
                if (button->text() == u"طباعة تجربة"_s && button->isVisibleTo(screen))
                    found << button;
            return found;
        };
        ASSERT_TRUE(testing_support::waitUntil([&] { return !testPrints().isEmpty(); }));
        QCoreApplication::processEvents();
        testing_support::saveScreenshot(&window, u"settings-"_s + QString::fromStdString(theme));
        // The privacy and security cards lie below the fold.
        for (const char *card : {"privacyCard", "securityCard"})
            if (auto *w = screen->findChild<QWidget *>(QString::fromLatin1(card)))
                testing_support::saveScreenshot(w, u"settings-"_s + QString::fromLatin1(card) + u"-"_s +
                                                       QString::fromStdString(theme));

        QList<QPushButton *> buttons;
        for (const char *name : {"privacyPage", "termsPage", "supportMail", "licences", "lockNow", "signOut"}) {
            auto *button = screen->findChild<QPushButton *>(QString::fromLatin1(name));
            ASSERT_NE(button, nullptr) << name;
            buttons << button;
        }
        buttons << testPrints();
        // Six named buttons and at least one test print make seven.
        ASSERT_GE(buttons.size(), 7);
        for (QPushButton *button : buttons) {
            const std::string what = theme + " " + button->text().toStdString();
            EXPECT_GE(button->width(), button->sizeHint().width()) << what;
            const ink_probe::ButtonInk ink = ink_probe::buttonInk(button);
            ASSERT_FALSE(ink.icon.isEmpty()) << what;
            ASSERT_FALSE(ink.label.isEmpty()) << what;
            EXPECT_EQ(ink.icon.size(), button->iconSize()) << what;
            // In the right-to-left layout the icon stands to the right of its label.
            EXPECT_GT(ink.icon.left(), ink.label.right()) << what;
            // QRect::right() is the last pixel inside the rectangle, hence the extra 1: a label
            // ending at 99 and an icon starting at 108 have 8 pixels between them.
            EXPECT_LE(ink.icon.left() - ink.label.right() - 1, 10) << what;
            // Ink is a little narrower than the text's advance because glyphs have side bearings.
            // With 6 pixels of slack, an advance of 80 needs at least 74 of ink, and a shortened
            // label falls below that.
            EXPECT_GE(ink.label.width(), button->fontMetrics().horizontalAdvance(button->text()) - 6) << what;
        }

        auto *chip = screen->findChild<ui::StatusChip *>(u"onlineChip"_s);
        ASSERT_NE(chip, nullptr);
        const QImage image = ink_probe::shot(chip);
        const QColor surface = currentTheme().colors.surface;
        // Taken near the top edge at mid-width, to meet the pill's fill and not the text.
        const QColor pill = image.pixelColor(image.width() / 2, 2);
        // The fill is blended over the card's surface to get the colour that should appear on
        // screen.
        const QColor expected = ui::over(ui::chipFill(chip->color()), surface);
        EXPECT_NE(pill.rgb(), surface.rgb()) << theme;
        EXPECT_NEAR(pill.green(), expected.green(), 4) << theme;
        EXPECT_EQ(image.pixelColor(0, 0).rgb(), surface.rgb()) << theme << " (the card behind the round end)";
    }
    // The theme applies to the whole application, so light is put back for tests that run later in
    // the same process.
    ink_probe::applyTheme(Brightness::light);
}
