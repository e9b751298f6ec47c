// Starts as the program does: the system's font configuration is read from the first line, and the
// program's faces are registered right after it. "draw" asks for them meanwhile, waits for them and prints
// what this thread finds of them; "quit" lets the application object go at once, while they may still be
// registering. "pool" reads no configuration first, so the faces register on a worker of the pool, and goes
// at once as well. "config" compares the configuration read at the start with the one FcInit loads.
#include "printing/fonts.h"
#include "printing/system_font_config.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QRawFont>
#include <cstdio>

#ifndef Q_OS_WIN
#include <fontconfig/fontconfig.h>
#include <string>

namespace {

std::string strings(FcStrList *list)
{
    std::string out;
    for (const FcChar8 *s = FcStrListNext(list); s; s = FcStrListNext(list))
        out += reinterpret_cast<const char *>(s) + std::string("\n");
    FcStrListDone(list);
    return out;
}

std::string text(FcPattern *p, const char *object)
{
    FcChar8 *s = FcPatternFormat(p, reinterpret_cast<const FcChar8 *>(object));
    std::string out = s ? reinterpret_cast<const char *>(s) : "";
    FcStrFree(s);
    return out;
}

// What the program finds through a configuration: its files, folders and system faces, and for each request
// the face chosen and how it is drawn.
std::string seen(FcConfig *config)
{
    std::string out = strings(FcConfigGetConfigFiles(config)) + strings(FcConfigGetFontDirs(config));
    const FcFontSet *faces = FcConfigGetFonts(config, FcSetSystem);
    for (int i = 0; faces && i < faces->nfont; ++i)
        out += text(faces->fonts[i], "%{file} %{index}\n");
    for (const char *request : {"sans-serif", "serif", "monospace", ":lang=ar", "Cairo:pixelsize=18:weight=200",
                                "DejaVu Sans:pixelsize=9"}) {
        FcPattern *p = FcNameParse(reinterpret_cast<const FcChar8 *>(request));
        FcConfigSubstitute(config, p, FcMatchPattern);
        FcDefaultSubstitute(p);
        FcResult result;
        FcPattern *match = FcFontMatch(config, p, &result);
        out += request + std::string(" ") +
               (match ? text(match, "%{file} %{hintstyle} %{antialias} %{hinting} %{rgba} %{lcdfilter} %{embolden}") : "")
               + "\n";
        if (match)
            FcPatternDestroy(match);
        FcPatternDestroy(p);
    }
    return out;
}

} // namespace
#endif

int main(int argc, char **argv)
{
    if (argc < 2 || qstrcmp(argv[1], "pool") != 0)
        fonts::startReadingSystemFontConfig();
#ifndef Q_OS_WIN
    if (argc > 1 && qstrcmp(argv[1], "config") == 0) {
        fonts::awaitSystemFontConfig();
        FcConfig *fresh = FcInitLoadConfigAndFonts();
        const std::string read = seen(FcConfigGetCurrent()), loaded = seen(fresh);
        FcConfigDestroy(fresh);
        std::printf("%s\n", read == loaded && !read.empty() ? "same" : (read + "---\n" + loaded).c_str());
        fonts::endSystemFontConfigThread();
        return 0;
    }
#endif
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
