#include "root/toolkit_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

using namespace Qt::StringLiterals;

bool installToolkitTranslations(const QLocale &locale)
{
    static QPointer<QTranslator> installed;
    if (installed)
        return true;
    auto *translator = new QTranslator(QCoreApplication::instance());
    // "qt" is the catalogue that pulls in qtbase and the other modules' catalogues of the same language.
    if (!translator->load(locale, u"qt"_s, u"_"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        qWarning("No Qt translations for %s in %s", qPrintable(locale.name()),
                 qPrintable(QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}
