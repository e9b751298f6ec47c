#pragma once
#include <QString>

// The words this client uses to name its platform to the server.
namespace platform {
#ifdef Q_OS_WIN
inline constexpr const char *word = "windows";
inline const QString deviceNamePrefix = QStringLiteral("ويندوز");
#else
inline constexpr const char *word = "linux";
inline const QString deviceNamePrefix = QStringLiteral("لينكس");
#endif
}
