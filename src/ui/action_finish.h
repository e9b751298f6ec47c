#pragma once
#include "core/action_result.h"

#include <QCoroTask>
#include <functional>

class QWidget;

namespace ui {

// The end an action shares that keeps its widget open (a body's button, a sheet's), as finishSave is for
// a form. `work` is the action's own work: a coroutine function (never a coroutine lambda) that takes its
// inputs by value and reaches the widget only through a QPointer, since it may be gone when it resumes; it
// throws on a failure or returns a refusal. `busy(true)` before it runs; then, unless
// `owner` has gone, `busy(false)` and the failure shows over `owner`. True when it succeeded and `owner`
// is still there. Pass every argument named: GCC 12 destroys the temporaries of a co_await expression twice.
QCoro::Task<bool> finishAction(QWidget *owner, std::function<void(bool)> busy, QCoro::Task<ActionResult> work);

} // namespace ui
