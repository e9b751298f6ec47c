// Test programs run a Qt application so coroutines, sockets and timers have an event loop.
#include "printing/fonts.h"
#include "printing/system_font_config.h"
#include "support/model_check.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // As the program starts.
    fonts::startReadingSystemFontConfig();
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // The program's faces are in before any test lays out text, as the program's start has them in before it
    // shows its first page.
    fonts::registerAppFonts();
    testing_support::checkEveryModel();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
