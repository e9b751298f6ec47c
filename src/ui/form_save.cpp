/*
 * Awaits a form's write, turns a thrown standard exception into a refusal, and settles button,
 * form and notice from that one result.
 */
#include "ui/form_save.h"

#include "core/api.h"
#include "ui/alive.h"
#include "ui/busy_button.h"
#include "ui/snack.h"

#include <QDialog>
#include <exception>

namespace ui {

QCoro::Task<bool> finishSave(QDialog *form, BusyButton *button, QCoro::Task<ActionResult> write, QString done)
{
    auto alive = ui::alive(form);
    button->setBusy(true);
    ActionResult saved;
    try {
        saved = co_await write;
    } catch (const std::exception &e) {
        saved = ActionResult::refused(friendlyError(e));
    }
    // False here means only that the form has gone; the write may have succeeded.
    if (!alive)
        co_return false;
    button->setBusy(false);
    if (!saved) {
        showSnack(form, saved.text(), true);
        co_return false;
    }
    // Fetched before accept(), after which the form is not used again.
    QWidget *window = form->window();
    form->accept();
    if (!done.isEmpty())
        showSnack(window, done);
    co_return true;
}

} // namespace ui
