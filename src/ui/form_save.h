#pragma once
#include "core/action_result.h"

#include <QString>
#include <QCoroTask>

class QDialog;

namespace ui {

class BusyButton;

// The end every form's save shares, once the form has checked its fields and started `write`.
// `write` is the save's own work: a coroutine function (never a coroutine lambda) that takes its inputs by
// value and reaches the form, if at all, only through a QPointer, since the form may be gone when it
// resumes. It throws on a failure or returns a refusal. While it runs the save button
// is busy (the form's save returns at once while the button is busy). Then, unless the form has gone,
// the failure shows on the form, or the form is accepted and `done`, when not empty, shows over its
// window. True when saved. Pass every argument named: GCC 12 destroys the temporaries of a co_await
// expression twice.
QCoro::Task<bool> finishSave(QDialog *form, BusyButton *button, QCoro::Task<ActionResult> write, QString done);

} // namespace ui
