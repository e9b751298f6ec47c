#pragma once
#include <QString>

using namespace Qt::StringLiterals;

// The words this client uses to name its platform to the server.
namespace platform {
#ifdef Q_OS_WIN
inline constexpr const char *word = "windows";
inline const QString deviceNamePrefix = u"ويندوز"_s;
#else
inline constexpr const char *word = "linux";
inline const QString deviceNamePrefix = u"لينكس"_s;
#endif
}
