#pragma once

class QWidget;

namespace ui {

// Screens switch to their two-column layouts from this window width (logical pixels).
inline constexpr int wideWidth = 900;

// True when the window of `context` is at least 900 logical pixels wide.
bool isWide(const QWidget *context);

} // namespace ui
