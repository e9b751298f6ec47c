// Starts as the program does: the system's font configuration is read from the first line, and the
// program's faces are registered right after it. "draw" asks for them meanwhile, waits for them and prints
// what this thread finds of them; "quit" lets the application object go at once, while they may still be
// registering. "pool" reads no configuration first, so the faces register on a worker of the pool, and goes
// at once as well.
#include "printing/fonts.h"
#include "printing/system_font_config.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QRawFont>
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
        // One asking meanwhile waits for the registration under way instead of making a second.
        const bool asked = fonts::registerAppFonts();
        faces.waitForFinished();
        const QString riyal = fonts::riyalFamily();
        QFont bold(fonts::cairo);
        bold.setWeight(QFont::Black);
        // The faces are read from the bytes they were registered with, on this thread too.
        const QRawFont raw = QRawFont::fromFont(bold);
        const bool black = raw.familyName() == fonts::cairo && raw.weight() == int(QFont::Black) &&
                           raw.supportsCharacter(QChar(0x0627));
        const bool riyalIn = riyal == fonts::riyal && QFontDatabase::hasFamily(riyal) &&
                             QRawFont::fromFont(QFont(riyal)).supportsCharacter(QChar(0x20C1));
        std::printf("registered %s\nasked %s\nface %s\nblack %s\nriyal %s\nwidth %s\n", faces.result() ? "yes" : "no",
                    asked ? "yes" : "no", qPrintable(QFontInfo(bold).family()), black ? "yes" : "no",
                    riyalIn ? "yes" : "no",
                    QFontMetrics(bold).horizontalAdvance(QStringLiteral("تارفو")) > 0 ? "yes" : "no");
        std::fflush(stdout);
    }
    return 0;
}
