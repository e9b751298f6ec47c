#include "ui/confirm.h"

#include "ui/theme.h"
#include "ui/modal_dialog.h"
#include "ui/text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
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
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *cancel = new QPushButton(u"إلغاء"_s, d->surface());
    cancel->setObjectName(u"confirmCancel"_s);
    cancel->setProperty("variant", u"text"_s);
    auto *ok = new QPushButton(confirmLabel, d->surface());
    ok->setObjectName(u"confirmOk"_s);
    ok->setProperty("danger", danger);
    actions->addWidget(cancel);
    actions->addWidget(ok);
    d->body()->addSpacing(6);
    d->body()->addLayout(actions);
    QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, d, &QDialog::accept);
    return d;
}

} // namespace ui

QCoro::Task<bool> confirm(QWidget *context, QString title, QString message, QString confirmLabel, bool danger)
{
    QPointer<ui::ModalDialog> d = ui::makeConfirmDialog(context, title, message, confirmLabel, danger);
    const int result = co_await ui::showModal(d);
    if (d)
        d->deleteLater();
    co_return result == QDialog::Accepted;
}
