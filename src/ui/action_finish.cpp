#include "ui/action_finish.h"

#include "core/api.h"
#include "ui/alive.h"
#include "ui/snack.h"

#include <QWidget>
#include <exception>

namespace ui {

QCoro::Task<bool> finishAction(QWidget *owner, std::function<void(bool)> busy, QCoro::Task<ActionResult> work)
{
    auto alive = ui::alive(owner);
    busy(true);
    ActionResult failure;
    try {
        failure = co_await work;
    } catch (const std::exception &e) {
        failure = friendlyError(e);
    }
    if (!alive)
        co_return false;
    busy(false);
    if (failure)
        showSnack(owner, *failure, true);
    co_return !failure;
}

} // namespace ui
