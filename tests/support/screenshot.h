#pragma once
#include "ui/theme.h"

#include <QImage>
#include <QString>

class QWidget;

namespace testing_support {

// Turns the event loop until the window of `w` is still: no animation running in it (fades, shakes, the
// theme's cross-fade), no spinner shown (an AsyncView's first load, a busy button, a sync in progress) and
// no deferred deletion pending, for a few turns in a row. Adds a test failure naming what still moves when
// that takes longer than the generous deadline.
bool waitUntilStill(QWidget *w, int timeoutMs = 60000);
// The widget as drawn once it is still.
QImage stillGrab(QWidget *w);
// Writes the still widget to TARVO_TEST_ARTIFACTS/<name>.png, for looking at a screen after a run.
void saveScreenshot(QWidget *w, const QString &name);

// Puts the program's own theme of a brightness in force, as the application root does.
void useTheme(Brightness brightness);
// The widget in the light and the dark theme, as <name>-light.png and <name>-dark.png; the light theme
// stays in force afterwards.
void saveScreenshots(QWidget *w, const QString &name);

} // namespace testing_support
