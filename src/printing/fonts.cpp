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

// One of the program's faces as registered: its id and its file.
struct Face {
    int id = -1;
    QString file;
};

Face &lastFace()
{
    static Face face;
    return face;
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
            if (!families.isEmpty())
                lastFace() = Face{id, dir.filePath(f)};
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

void reloadSystemFonts()
{
    registerAppFonts();
    // The toolkit reads the system's faces again whenever an application face goes, and keeps the
    // others: one of the program's own is taken out and put straight back.
    Face &face = lastFace();
    if (face.id < 0)
        return;
    QFontDatabase::removeApplicationFont(face.id);
    face.id = QFontDatabase::addApplicationFont(face.file);
}

} // namespace fonts
