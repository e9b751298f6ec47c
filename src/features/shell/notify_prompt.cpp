/*
 * Builds the notification question as a modal dialog and, in askNotifications, awaits it and turns
 * its result into a bool; remembering the answer is left to the caller.
 */
#include "features/shell/notify_prompt.h"

#include "ui/theme.h"
#include "ui/dialog_buttons.h"
#include "ui/icons.h"
#include "ui/modal_dialog.h"
#include "ui/text.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace shell {

// Only builds the dialog. Showing and deleting it is up to the caller, which can also find the
// buttons by their object names.
ui::ModalDialog *makeNotifyPrompt(QWidget *context)
{
    const Theme &t = currentTheme();
    auto *d = new ui::ModalDialog(context, ui::ModalDialog::Placement::center, 460);
    d->setObjectName(u"notifyPrompt"_s);
    d->body()->addWidget(icons::label(icons::bellActive, 34, t.colors.primary, d->surface()), 0, Qt::AlignHCenter);
    auto *title = ui::label(u"تفعيل التنبيهات المهمة"_s, textRole::titleLarge, d->surface());
    title->setAlignment(Qt::AlignCenter);
    d->body()->addWidget(title);
    auto *what = ui::label(u"ننبهك بالمهم بس: منتج قرب يخلص، فاتورة ما وصلت للهيئة، وموعد إقرار الضريبة."_s,
                           textRole::body, d->surface());
    auto *calm = ui::label(u"بدون إزعاج: حد أقصى يومي وساعات هدوء بالليل، وتقدر تتحكم فيها من الإعدادات."_s,
                           textRole::body, d->surface());
    ui::setMuted(calm);
    d->body()->addWidget(what);
    d->body()->addWidget(calm);
    ui::addDialogButtons(d, {.ok = u"تفعيل"_s, .cancel = u"لاحقاً"_s, .okName = u"notifyOn"_s, .cancelName = u"notifyLater"_s});
    return d;
}

QCoro::Task<bool> askNotifications(QWidget *context)
{
    // The dialog may be destroyed while it is awaited, for instance along with its parent. The
    // QPointer is then null and deleteLater is skipped; the answer comes from the result alone.
    QPointer<ui::ModalDialog> d = makeNotifyPrompt(context);
    const int result = co_await ui::showModal(d);
    if (d)
        d->deleteLater();
    co_return result == QDialog::Accepted;
}

} // namespace shell
