#pragma once
#include "ui/theme.h"

#include <optional>

// What the operating system asks of the interface's look.
namespace appearance {

// Light or dark as the system is set: the toolkit's colour scheme where it tells one (Qt 6.5+), else on
// Windows the AppsUseLightTheme setting, else the lightness of the system palette the program started with.
Brightness systemBrightness();
// The system's text scale where it has one (Windows' "make text bigger"), else none.
std::optional<double> systemTextScale();

} // namespace appearance
