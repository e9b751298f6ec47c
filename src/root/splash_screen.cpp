/*
 * Puts the logo in a one-column layout and gives ui::themed a callback that matches it to the
 * current theme's darkness.
 */
#include "root/splash_screen.h"

#include "ui/theme.h"
#include "ui/tarvo_logo.h"
#include "ui/theme_watch.h"

#include <QVBoxLayout>

SplashScreen::SplashScreen(QWidget *parent) : QWidget(parent)
{
    auto *col = new QVBoxLayout(this);
    auto *logo = new ui::TarvoLogo({.size = 64, .withName = true}, this);
    ui::themed(logo, [logo] { logo->setOnDark(currentTheme().dark()); });
    col->addWidget(logo, 0, Qt::AlignCenter);
}
