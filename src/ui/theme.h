#pragma once
#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>
#include <optional>

// The look of the whole interface in light and dark: colours, text styles and shapes, turned into one
// QPalette and one application style sheet so every control takes them without code of its own.

enum class Brightness { light, dark };

// Colours that mean the same on every screen, whatever the brightness.
namespace tone {
inline const QColor red = QColor(0xC0, 0x39, 0x2B);   // errors, refusals, danger, stock at or below zero
inline const QColor amber = QColor(0xC7, 0x7C, 0x0E); // warnings, pending, low stock
inline const QColor green = QColor(0x2E, 0x8B, 0x57); // success, free items, discounts, change
inline const QColor teal = QColor(0x3C, 0xBE, 0xA4);
inline const QColor blue = QColor(0x2E, 0x86, 0xC1);
} // namespace tone

struct ThemeColors {
    QColor primary;
    QColor onPrimary;
    QColor secondary;
    QColor error;
    QColor tertiary;
    QColor surface;
    QColor onSurface;
    QColor muted; // on-surface-variant
    QColor primaryContainer;
    QColor outline;
    QColor background; // pages and title bars
    QColor fieldFill;
    QColor rail; // the home shell's side rail
    QColor secondaryContainer;
    QColor surfaceContainer;
    QColor surfaceContainerHigh;
    QColor outlineVariant;
    // Filled buttons under the pointer and pressed; their text keeps onPrimary (white on the error fill).
    QColor primaryHover;
    QColor primaryPressed;
    QColor errorHover;
    // Floating messages: a dark card in the light theme, a light one in the dark theme.
    QColor snack;
    QColor onSnack;
};

// Named text styles; widgets carry one as the "textRole" property and the style sheet sizes them.
namespace textRole {
inline constexpr const char *display = "display";         // 32, heaviest
inline constexpr const char *headline = "headline";       // 24, heaviest
inline constexpr const char *titleLarge = "titleLarge";   // 22, heaviest
inline constexpr const char *titleMedium = "titleMedium"; // 16, bold
inline constexpr const char *titleSmall = "titleSmall";   // 14, bold
inline constexpr const char *body = "body";               // 14
inline constexpr const char *bodySmall = "bodySmall";     // 12
inline constexpr const char *labelLarge = "labelLarge";   // 14, bold
inline constexpr const char *labelSmall = "labelSmall";   // 11, bold
} // namespace textRole

struct Theme {
    Brightness brightness = Brightness::light;
    double textScale = 1.0;
    ThemeColors colors;
    QFont font; // the application font: "Cairo" with the riyal-sign fallback
    QPalette palette;
    QString styleSheet;

    // A text size of the theme in logical pixels, with the text scale applied.
    int px(double logical) const;
    bool dark() const { return brightness == Brightness::dark; }
};

ThemeColors themeColors(Brightness brightness);
// The complete theme for one brightness at a text scale (already clamped by the caller).
Theme buildTheme(Brightness brightness, double textScale = 1.0);
// The system's text scale bounded to 0.9..1.25; no setting counts as 1.0.
double clampTextScale(std::optional<double> scale);

// The theme in force, set by the application root; screens that paint themselves read it.
const Theme &currentTheme();
void setCurrentTheme(const Theme &theme);
