#pragma once

class QLocale;

// Qt's own texts in the interface's language: standard dialog buttons, the print dialog, the text fields'
// context menu, the date pickers' month and day names. The catalogues come from Qt's translations folder
// (Debian: qt6-translations-l10n; on Windows deployed beside Qt). Installed once for the process; false
// when no catalogue of the locale was found, so Qt's texts stay English.
bool installToolkitTranslations(const QLocale &locale);
