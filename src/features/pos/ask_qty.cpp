/*
 * Shows a dialog with one number field and hands the quantity back to a waiting coroutine. The
 * button and Enter both go through _submit, which closes the dialog only when the field validates;
 * askQty then reads value() from the accepted dialog. The validator objects only to a quantity
 * over the limit, so text that is not a whole number still closes the dialog and comes back as no
 * quantity.
 */
#include "features/pos/ask_qty.h"

#include "data/cart_line.h"
#include "ui/theme.h"
#include "ui/dialog_buttons.h"
#include "ui/labeled_field.h"
#include "ui/number_text.h"
#include "ui/text.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

QtyDialog::QtyDialog(QWidget *context, const QString &title) : ui::ModalDialog(context)
{
    setObjectName(u"qtyDialog"_s);
    auto *heading = ui::label(title, textRole::titleLarge, surface());
    heading->setObjectName(u"qtyTitle"_s);
    // At most two lines of the name.
    heading->setMaximumHeight(2 * QFontMetrics(heading->font()).lineSpacing() + 4);
    body()->addWidget(heading);
    _field = new LabeledField({.label = u"الكمية"_s,
                               .keyboard = LabeledField::Keyboard::number,
                               .validator =
                                   [](const QString &text) -> std::optional<QString> {
                                       // The back office refuses a line beyond this: it is not taken here.
                                       const std::optional<double> n = ui::readNumber(text);
                                       if (n && *n > CartLine::maxQty)
                                           return CartLine::tooManyText();
                                       return std::nullopt;
                                   },
                               .autofocus = true,
                               .onSubmitted = [this](const QString &) { _submit(); }},
                              surface());
    _field->setObjectName(u"qtyField"_s);
    _field->setText(u"1"_s);
    // Selected, so that the first key typed replaces the 1.
    _field->edit()->selectAll();
    body()->addWidget(_field);
    body()->addSpacing(6);
    // The button must not accept on its own: the click goes to _submit, which keeps the dialog
    // open over the limit.
    _add = ui::addDialogButtons(this, {.ok = u"إضافة"_s, .okName = u"qtyAdd"_s, .cancelName = u"qtyCancel"_s,
                                       .okAccepts = false})
               .ok;
    connect(_add, &QPushButton::clicked, this, &QtyDialog::_submit);
}

void QtyDialog::_submit()
{
    if (_field->validate())
        accept();
}

std::optional<int> QtyDialog::value() const
{
    const std::optional<double> n = ui::readNumber(_field->text());
    // The range is tested before the cast, since converting a double that does not fit an int is
    // undefined. 2.5 gives none, 3.0 gives 3, and 0 is returned as it is.
    if (!n || *n != std::trunc(*n) || std::abs(*n) > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*n);
}

QCoro::Task<std::optional<int>> askQty(QWidget *context, QString title)
{
    QPointer<QtyDialog> d = new QtyDialog(context, title);
    const int result = co_await ui::showModal(d);
    std::optional<int> n;
    // The value is read while the dialog still exists; one destroyed during the wait gives none.
    if (d && result == QDialog::Accepted)
        n = d->value();
    if (d)
        d->deleteLater();
    co_return n;
}
