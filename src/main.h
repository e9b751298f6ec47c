#pragma once
#include <QStringList>
#include <QCoroTask>

class TarvoApp;

namespace tarvo {

// The application module's entry: ignores its arguments, builds the application services (for the whole
// process, owned by the application object) and the root screen, which the program's window hosts.
// Throws when start-up fails (a server address that is not https).
QCoro::Task<TarvoApp *> start(QStringList arguments);

} // namespace tarvo
