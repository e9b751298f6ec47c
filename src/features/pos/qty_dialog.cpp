/*
 * Asks for a whole number in a small modal dialog. Building, showing and reading are separate
 * steps: the builder wires both buttons and the field to accept or reject, and the coroutine waits
 * for the result, finds the field by its object name and parses its text. Renaming that field in
 * one place only would make each answer come back empty.
 */
#include "features/pos/qty_dialog.h"

#include "core/theme.h"
#include "ui/labeled_field.h"
#include "ui/modal_dialog.h"
#include "ui/text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

std::optional<int> readWholeQty(const QString &text)
{
    // The flag is what tells a typed 0 from unreadable text, as toInt returns 0 for both. It also
    // fails beyond the int range, so "3000000000" gives none, while "-3" gives -3.
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return n;
}

ui::ModalDialog *makeQtyDialog(QWidget *context, const QString &title)
{
    auto *d = new ui::ModalDialog(context, ui::ModalDialog::Placement::center, 360);
    d->setObjectName(u"qtyDialog"_s);
    auto *t = ui::label(title, textRole::titleMedium, d->surface());
    t->setObjectName(u"qtyTitle"_s);
    t->setMaximumHeight(t->fontMetrics().lineSpacing() * 2 + 4);
    d->body()->addWidget(t);
    // Submitting the field accepts the dialog, just as the add button does.
    auto *field = new LabeledField({.label = u"الكمية"_s,
                                    .keyboard = LabeledField::Keyboard::number,
                                    .ltr = true,
                                    .autofocus = true,
                                    .onSubmitted = [d](const QString &) { d->accept(); }},
                                   d->surface());
    field->setObjectName(u"qtyField"_s);
    field->setText(u"1"_s);
    // Selected so that the first key typed replaces the 1.
    field->edit()->selectAll();
    d->body()->addWidget(field);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *cancel = new QPushButton(u"إلغاء"_s, d->surface());
    cancel->setObjectName(u"qtyCancel"_s);
    cancel->setProperty("variant", u"text"_s);
    auto *ok = new QPushButton(u"إضافة"_s, d->surface());
    ok->setObjectName(u"qtyOk"_s);
    actions->addWidget(cancel);
    actions->addWidget(ok);
    d->body()->addLayout(actions);
    QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, d, &QDialog::accept);
    return d;
}

QCoro::Task<std::optional<int>> askQty(QWidget *context, QString title)
{
    // The dialog may be destroyed while the coroutine waits; the pointer then turns null and the
    // answer is none.
    QPointer<ui::ModalDialog> d = makeQtyDialog(context, title);
    const int result = co_await ui::showModal(d);
    std::optional<int> n;
    if (d) {
        if (result == QDialog::Accepted)
            if (auto *field = d->findChild<LabeledField *>(u"qtyField"_s))
                n = readWholeQty(field->text());
        d->deleteLater();
    }
    co_return n;
}
