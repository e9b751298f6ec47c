#include "features/pos/ask_qty.h"

#include "ui/theme.h"
#include "ui/labeled_field.h"
#include "ui/text.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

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
                               .autofocus = true,
                               .onSubmitted = [this](const QString &) { accept(); }},
                              surface());
    _field->setObjectName(u"qtyField"_s);
    _field->setText(u"1"_s);
    _field->edit()->selectAll();
    body()->addWidget(_field);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *cancel = new QPushButton(u"إلغاء"_s, surface());
    cancel->setObjectName(u"qtyCancel"_s);
    cancel->setProperty("variant", u"text"_s);
    _add = new QPushButton(u"إضافة"_s, surface());
    _add->setObjectName(u"qtyAdd"_s);
    actions->addWidget(cancel);
    actions->addWidget(_add);
    body()->addSpacing(6);
    body()->addLayout(actions);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_add, &QPushButton::clicked, this, &QDialog::accept);
}

std::optional<int> QtyDialog::value() const
{
    static const QRegularExpression whole(u"^[+-]?[0-9]+$"_s);
    const QString text = _field->text().trimmed();
    if (!whole.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

QCoro::Task<std::optional<int>> askQty(QWidget *context, QString title)
{
    QPointer<QtyDialog> d = new QtyDialog(context, title);
    const int result = co_await ui::showModal(d);
    std::optional<int> n;
    if (d && result == QDialog::Accepted)
        n = d->value();
    if (d)
        d->deleteLater();
    co_return n;
}
