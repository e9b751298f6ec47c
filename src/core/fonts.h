#pragma once
#include <QString>

// The program's own faces, compiled in under :/assets/fonts so screens and printed pages look the same on
// every machine. "Cairo" lacks the riyal sign U+20C1, which "SaudiRiyal" supplies as its fallback.
namespace fonts {

inline const QString cairo = QStringLiteral("Cairo");
inline const QString riyal = QStringLiteral("SaudiRiyal");

// Registers every face under :/assets/fonts once per process; later calls only report. True when "Cairo"
// is available afterwards.
bool registerAppFonts();

} // namespace fonts
