#pragma once
#include <QByteArray>
#include <QFuture>
#include <QString>

// The program's own text faces, compiled in under :/assets/fonts so screens and printed pages look the same
// on every machine: "Cairo" for all text, and the riyal-sign face as its fallback for U+20C1, which Cairo
// lacks. The interface's glyph face lies apart and is read by the icons alone.
namespace fonts {

inline const QString cairo = QStringLiteral("Cairo");
// The family the riyal-sign face (SaudiRiyal-*.ttf) carries: named before the face is registered, so the
// theme need not wait for the registration.
inline const QString riyal = QStringLiteral("saudi_riyal");

// Registers every face under :/assets/fonts once per process; later calls only report. True when "Cairo"
// is available afterwards.
bool registerAppFonts();
// Starts registerAppFonts on a worker and returns at once, so the font database fills while the caller
// does work that draws no text; a registerAppFonts meanwhile waits for it, and so does the application
// object as it goes.
QFuture<bool> startRegisteringAppFonts();
// The bytes of one of the program's faces by its resource path; empty when it is not there.
QByteArray faceData(const QString &path);
// `riyal` once the riyal-sign face has registered under it; empty without it.
QString riyalFamily();
// Reads the system's faces again after fonts were installed or removed while the program runs; the
// program's own faces stay registered. On the UI thread.
void reloadSystemFonts();

} // namespace fonts
