#pragma once
#include <QString>

class QWidget;

namespace testing_support {
// Renders the widget into TARVO_TEST_ARTIFACTS/<name>.png (for looking at a screen after a run).
void saveScreenshot(QWidget *w, const QString &name);
} // namespace testing_support
