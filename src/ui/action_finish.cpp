/*
 * Awaits an action and turns a thrown std::exception into a refusal, so both kinds of failure end
 * in the same snack.
 */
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
    ActionResult result;
    try {
        result = co_await work;
    } catch (const std::exception &e) {
        result = ActionResult::refused(friendlyError(e));
    }
    // busy may reach into the owner's widgets, so it is not called again once the owner has gone.
    if (!alive)
        co_return false;
    busy(false);
    if (!result)
        showSnack(owner, result.text(), true);
    co_return bool(result);
}

} // namespace ui
