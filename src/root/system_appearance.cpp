/*
 * Answers what look the system asks for by trying sources in order and returning at the first that
 * gives an answer. Nothing is cached except the startup palette's brightness.
 */
#include "root/system_appearance.h"

#include <QGuiApplication>
#include <QPalette>
#include <QSettings>
#include <QStyleHints>

using namespace Qt::StringLiterals;

namespace appearance {
namespace {

// The system palette as the toolkit gave it before the theme replaced it.
Brightness startupBrightness()
{
    // The static keeps the first call's answer, so that call must come before a theme changes the
    // palette. Lightness runs from 0 to 255, split at 128.
    static const Brightness b = QGuiApplication::palette().color(QPalette::Window).lightness() < 128
                                    ? Brightness::dark
                                    : Brightness::light;
    return b;
}

} // namespace

Brightness systemBrightness()
{
    // Read before any return, so the first call captures the palette even when a later source
    // decides.
    const Brightness fallback = startupBrightness();
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    switch (QGuiApplication::styleHints()->colorScheme()) {
    case Qt::ColorScheme::Dark:
        return Brightness::dark;
    case Qt::ColorScheme::Light:
        return Brightness::light;
    default:
        break;
    }
#endif
#ifdef Q_OS_WIN
    const QSettings personalize(
        u"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"_s,
        QSettings::NativeFormat);
    const QVariant light = personalize.value(u"AppsUseLightTheme"_s);
    if (light.isValid())
        return light.toInt() == 0 ? Brightness::dark : Brightness::light;
#endif
    return fallback;
}

std::optional<double> systemTextScale()
{
#ifdef Q_OS_WIN
    const QSettings accessibility(u"HKEY_CURRENT_USER\\Software\\Microsoft\\Accessibility"_s,
                                  QSettings::NativeFormat);
    const QVariant factor = accessibility.value(u"TextScaleFactor"_s);
    // The setting is a percentage: 150 becomes 1.5, and zero or less counts as unset.
    if (factor.isValid() && factor.toInt() > 0)
        return factor.toInt() / 100.0;
#endif
    return std::nullopt;
}

} // namespace appearance
