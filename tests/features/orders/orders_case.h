#pragma once
// What the orders screens' tests share: the light theme as the application root applies it, and the
// services handed to the screens for the length of one test.
#include "app/app_services.h"
#include "ui/theme.h"

#include <QApplication>

namespace orders_case {

inline void applyLightTheme()
{
    const Theme theme = buildTheme(Brightness::light);
    setCurrentTheme(theme);
    QApplication::setPalette(theme.palette);
    QApplication::setFont(theme.font);
    qApp->setStyleSheet(theme.styleSheet);
    QApplication::setLayoutDirection(Qt::RightToLeft);
}

// Provides the services to the screens while alive.
struct Provided {
    explicit Provided(AppServices &s)
    {
        applyLightTheme();
        Services::provide(&s);
    }
    ~Provided() { Services::provide(nullptr); }
};

} // namespace orders_case
