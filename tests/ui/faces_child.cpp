// Starts as the program does: the system's font configuration is read from the first line, and the
// program's faces are registered right after it. "draw" waits for them and prints what this thread finds of
// them; "quit" lets the application object go at once, while they may still be registering. "pool" reads no
// configuration first, so the faces register on a worker of the pool, and goes at once as well.
#include "printing/fonts.h"
#include "printing/system_font_config.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <cstdio>

int main(int argc, char **argv)
{
    if (argc < 2 || qstrcmp(argv[1], "pool") != 0)
        fonts::startReadingSystemFontConfig();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const bool draw = argc > 1 && qstrcmp(argv[1], "draw") == 0;
    {
        QApplication app(argc, argv);
        QFuture<bool> faces = fonts::startRegisteringAppFonts();
        if (!draw)
            return 0;
        faces.waitForFinished();
        const QString riyal = fonts::riyalFamily();
        QFont bold(fonts::cairo);
        bold.setWeight(QFont::Black);
        std::printf("registered %s\nface %s\nriyal %s\nwidth %s\n", faces.result() ? "yes" : "no",
                    qPrintable(QFontInfo(bold).family()),
                    !riyal.isEmpty() && QFontDatabase::hasFamily(riyal) ? "yes" : "no",
                    QFontMetrics(bold).horizontalAdvance(QStringLiteral("تارفو")) > 0 ? "yes" : "no");
        std::fflush(stdout);
    }
    return 0;
}
