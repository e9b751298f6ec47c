/*
 * Adds a cancel and a main button to the end of a dialog's body and connects their clicks to its
 * reject and accept. Both buttons are returned so that the caller can connect or change them.
 */
#include "ui/dialog_buttons.h"

#include "ui/modal_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace ui {

DialogButtons addDialogButtons(ModalDialog *dialog, const DialogButtonsArgs &args)
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *cancel = new QPushButton(args.cancel.isEmpty() ? u"إلغاء"_s : args.cancel, dialog->surface());
    cancel->setObjectName(args.cancelName);
    cancel->setProperty("variant", u"text"_s);
    auto *ok = new QPushButton(args.ok, dialog->surface());
    ok->setObjectName(args.okName);
    if (args.danger)
        ok->setProperty("danger", true);
    row->addWidget(cancel);
    row->addWidget(ok);
    dialog->body()->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // Without this connection a click on the main button leaves the dialog open until the caller's
    // own handler closes it.
    if (args.okAccepts)
        QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    return {cancel, ok};
}

} // namespace ui
