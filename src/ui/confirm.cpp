/*
 * Builds a question dialog and turns its outcome into a bool. confirm() shows what
 * makeConfirmDialog returns, suspends until the dialog closes, then disposes of it. Results other
 * than Accepted count as a no.
 */
#include "ui/confirm.h"

#include "ui/dialog_buttons.h"
#include "ui/theme.h"
#include "ui/modal_dialog.h"
#include "ui/text.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace ui {

ModalDialog *makeConfirmDialog(QWidget *context, const QString &title, const QString &message,
                               const QString &confirmLabel, bool danger)
{
    auto *d = new ModalDialog(context);
    d->setObjectName(u"confirmDialog"_s);
    auto *t = label(title, textRole::titleLarge, d->surface());
    t->setObjectName(u"confirmTitle"_s);
    auto *m = label(message, textRole::body, d->surface());
    m->setObjectName(u"confirmMessage"_s);
    d->body()->addWidget(t);
    d->body()->addWidget(m);
    d->body()->addSpacing(6);
    addDialogButtons(d, {.ok = confirmLabel, .okName = u"confirmOk"_s, .cancelName = u"confirmCancel"_s, .danger = danger});
    return d;
}

} // namespace ui

QCoro::Task<bool> confirm(QWidget *context, QString title, QString message, QString confirmLabel, bool danger)
{
    // The pointer becomes null if the dialog is destroyed while the coroutine is suspended, so the
    // clean-up below is skipped for a dialog that has already gone.
    QPointer<ui::ModalDialog> d = ui::makeConfirmDialog(context, title, message, confirmLabel, danger);
    const int result = co_await ui::showModal(d);
    if (d)
        d->deleteLater();
    co_return result == QDialog::Accepted;
}
