#pragma once
#include <functional>

class QObject;

namespace ui {

// Runs `apply` now and again after every change of the theme, for as long as `owner` lives: for controls
// that set colours of the theme on themselves (style sheets, icon pixmaps).
void themed(QObject *owner, std::function<void()> apply);
// Tells every themed control that the theme in force has changed (the application root calls it).
void themeChanged();

} // namespace ui
