#pragma once
#include <QCoroTask>

class QPrinter;
class QWidget;

namespace ui {

// The system's print dialog for `printer`, over the window of `context` (the active window when none);
// true when the operator chose to print. The dialog is shown without a nested event loop.
QCoro::Task<bool> choosePrinter(QPrinter &printer, QWidget *context = nullptr);

} // namespace ui
