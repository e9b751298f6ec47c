#include "printing/fonts.h"

#include <QDir>
#include <QFontDatabase>
#include <mutex>

using namespace Qt::StringLiterals;

namespace fonts {
namespace {

QString &riyal()
{
    static QString name;
    return name;
}

} // namespace

bool registerAppFonts()
{
    static std::once_flag once;
    // Asked once: every page drawn asks again, and the family lookup goes through fontconfig each time.
    static bool cairoAvailable = false;
    std::call_once(once, [] {
        const QDir dir(u":/assets/fonts"_s);
        const auto files = dir.entryList({u"*.ttf"_s, u"*.otf"_s}, QDir::Files, QDir::Name);
        for (const QString &f : files) {
            const int id = QFontDatabase::addApplicationFont(dir.filePath(f));
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (f.startsWith(u"SaudiRiyal"_s) && !families.isEmpty())
                riyal() = families.first();
        }
        cairoAvailable = QFontDatabase::hasFamily(cairo);
    });
    return cairoAvailable;
}

QString riyalFamily()
{
    registerAppFonts();
    return riyal();
}

} // namespace fonts
