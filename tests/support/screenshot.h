#pragma once
#include "ui/theme.h"

#include <QString>

class QWidget;

namespace testing_support {
// Renders the widget into TARVO_TEST_ARTIFACTS/<name>.png (for looking at a screen after a run).
void saveScreenshot(QWidget *w, const QString &name);
// Puts the light or dark theme on the whole application, as the appearance switch does.
void useTheme(Brightness b);
// The widget in both themes, as <name>-light.png and <name>-dark.png; the light theme stays on.
void saveScreenshots(QWidget *w, const QString &name);
} // namespace testing_support
