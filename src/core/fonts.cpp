/*
 * Loads the compiled-in faces in a static's initialiser, which C++ runs once even with concurrent
 * first calls, then looks the family up afresh on each call.
 */
#include "core/fonts.h"

#include <QDir>
#include <QFontDatabase>

namespace fonts {

bool registerAppFonts()
{
    static const bool done = [] {
        const QDir dir(QStringLiteral(":/assets/fonts"));
        const auto files = dir.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files);
        for (const QString &f : files)
            QFontDatabase::addApplicationFont(dir.filePath(f));
        return true;
    }();
    (void)done;
    return QFontDatabase::hasFamily(cairo);
}

} // namespace fonts
