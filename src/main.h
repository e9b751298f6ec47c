#pragma once
#include <QCoroTask>

class QWidget;
class TarvoApp;
struct AppServicesOptions;

namespace tarvo {

// The application module's entry: builds the application services (for the whole process, owned by the
// application object) and the root screen inside the program's window. Throws when start-up fails (a
// server address that is not https).
QCoro::Task<TarvoApp *> start(QWidget *window);
// The same start with the services' options the program leaves at their defaults: a benchmark of the start
// gives its own data folder and protected store.
QCoro::Task<TarvoApp *> start(QWidget *window, AppServicesOptions options);

} // namespace tarvo
