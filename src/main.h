#pragma once
#include <QCoroTask>

class QWidget;
class TarvoApp;

namespace tarvo {

// The application module's entry: builds the application services (for the whole process, owned by the
// application object) and the root screen inside the program's window. Throws when start-up fails (a
// server address that is not https).
QCoro::Task<TarvoApp *> start(QWidget *window);

} // namespace tarvo
