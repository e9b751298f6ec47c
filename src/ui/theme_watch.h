#pragma once
#include <functional>

class QObject;
struct Theme;

namespace ui {

// Runs `apply` now and again after every change of the theme, for as long as `owner` lives: for controls
// that set colours of the theme on themselves (style sheets, icon pixmaps).
void themed(QObject *owner, std::function<void()> apply);
// Tells every themed control that the theme in force has changed (the application root calls it).
void themeChanged();
// Puts a theme in force for the whole application: the theme screens read, the palette, the font, the
// style sheet, and then every themed control.
void applyTheme(const Theme &theme);

} // namespace ui
