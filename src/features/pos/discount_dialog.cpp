/*
 * Lets the operator enter an invoice discount as an amount or a percentage and previews its worth
 * against the gross. Every change of type or text runs _refresh(), which relies on amount() for
 * the value in riyals and on invalid() for the limit. The dialog hands back what was entered, type
 * and number, not the riyals worked out for the preview. askDiscount() shows it and returns the
 * entry, or nothing when it is dismissed.
 */
#include "features/pos/discount_dialog.h"

#include "core/format.h"
#include "core/pricing.h"
#include "ui/theme.h"
#include "ui/choice_row.h"
#include "ui/labeled_field.h"
#include "ui/number_text.h"
#include "ui/text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

using namespace Qt::StringLiterals;

QString discountValueText(double value)
{
    // Whole values keep one decimal, so 10 reads "10.0" while 12.5 reads "12.5". The size limit
    // keeps the cast to qint64 in range.
    if (value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value)) + u".0"_s;
    return QString::number(value, 'g', 15);
}

DiscountDialog::DiscountDialog(QWidget *context, DiscountEntry current, double gross)
    : ui::ModalDialog(context, Placement::center, 420), _gross(gross), _type(current.type)
{
    setObjectName(u"discountDialog"_s);
    QVBoxLayout *b = body();
    b->addWidget(ui::label(u"خصم على الفاتورة"_s, textRole::titleLarge, surface()));
    _typeRow = new ui::ChoiceRow(ui::ChoiceRow::Look::segmented,
                             {{discountTypeKey(DiscountType::amount), u"مبلغ ⃁"_s, std::nullopt},
                              {discountTypeKey(DiscountType::percent), u"نسبة %"_s, std::nullopt}},
                             discountTypeKey(_type), surface());
    _typeRow->setObjectName(u"discountType"_s);
    b->addWidget(_typeRow);
    _value = new LabeledField({.label = QString(), .keyboard = LabeledField::Keyboard::decimal, .ltr = true, .autofocus = true},
                              surface());
    _value->setObjectName(u"discountValue"_s);
    // A stored value of 0 means no discount, so the field starts empty instead of showing a zero.
    if (current.value > 0)
        _value->setText(discountValueText(current.value));
    b->addWidget(_value);
    _line = ui::label(QString(), textRole::bodySmall, surface());
    _line->setObjectName(u"discountLine"_s);
    b->addWidget(_line);

    auto *actions = new QHBoxLayout;
    _none = new QPushButton(u"بدون خصم"_s, surface());
    _none->setObjectName(u"discountNone"_s);
    _none->setProperty("variant", u"text"_s);
    _apply = new QPushButton(u"تطبيق"_s, surface());
    _apply->setObjectName(u"discountApply"_s);
    // Enter applies a valid discount; while the button is disabled it does nothing. Not auto-default: in a
    // dialog inside the window, a button that takes and loses the focus would drop its default role.
    _none->setAutoDefault(false);
    _apply->setAutoDefault(false);
    _apply->setDefault(true);
    actions->addStretch(1);
    actions->addWidget(_none);
    actions->addWidget(_apply);
    b->addSpacing(4);
    b->addLayout(actions);

    connect(_typeRow, &ui::ChoiceRow::chosen, this, [this](const QString &key) {
        _type = discountTypeOf(key).value_or(DiscountType::amount);
        _refresh();
    });
    connect(_value->edit(), &QLineEdit::textChanged, this, [this] { _refresh(); });
    connect(_none, &QPushButton::clicked, this, [this] {
        // Choosing no discount is an accepted answer with the value 0, which lets the caller tell
        // it from a dismissal and clear an earlier discount.
        _entry = DiscountEntry{_type, 0};
        accept();
    });
    connect(_apply, &QPushButton::clicked, this, [this] {
        if (invalid())
            return;
        // An empty field is valid and gives 0 here, the same as choosing no discount.
        _entry = DiscountEntry{_type, ui::readNumber(_value->text()).value_or(0)};
        accept();
    });
    _refresh();
}

double DiscountDialog::amount() const
{
    // Unreadable text counts as 0, so half-typed input previews as no discount instead of an
    // error.
    const double n = ui::readNumber(_value->text()).value_or(0);
    if (n <= 0)
        return 0;
    if (_type == DiscountType::percent)
        return percentDiscount(_gross, n);
    // Beyond exact halalas it is more than any invoice: the gross, so it reads as too large.
    if (n >= 1e13)
        return std::max(n, _gross);
    return riyals(toHalala(n));
}

bool DiscountDialog::invalid() const
{
    const double a = amount();
    // The first test keeps an empty field valid even when the gross is 0. With a gross of 80, an
    // amount of 79.99 passes and 80 does not. discountAmount() would turn such a discount into 0
    // without a word, whereas here the operator is told.
    return a > 0 && a >= _gross;
}

void DiscountDialog::_refresh()
{
    _value->edit()->setPlaceholderText(QString());
    // The caption follows the chosen type. It belongs to the floating edit, so with another kind
    // of edit this step is skipped.
    if (auto *edit = qobject_cast<ui::FloatingLineEdit *>(_value->edit()))
        edit->setLabel(_type == DiscountType::percent ? u"النسبة"_s : u"المبلغ (شامل الضريبة)"_s);
    const bool bad = invalid();
    if (bad)
        _line->setText(u"الخصم لازم يكون أقل من الإجمالي ("_s + money(_gross) + u")"_s);
    else
        _line->setText(u"قيمة الخصم: "_s + money(amount(), true) + u" — يظهر في الفاتورة الإلكترونية كخصم رسمي"_s);
    // The empty style sheet removes the red left by an earlier invalid value, so the muted colour
    // can show again.
    _line->setStyleSheet(bad ? u"color: %1;"_s.arg(tone::red.name()) : QString());
    ui::setMuted(_line, !bad);
    _apply->setEnabled(!bad);
}

QCoro::Task<std::optional<DiscountEntry>> askDiscount(QWidget *context, DiscountEntry current, double gross)
{
    // Guards against the dialog being destroyed during the wait, which then counts as a dismissal.
    // The entry is copied out before deleteLater().
    QPointer<DiscountDialog> d = new DiscountDialog(context, current, gross);
    const int result = co_await ui::showModal(d);
    std::optional<DiscountEntry> entry;
    if (d) {
        if (result == QDialog::Accepted)
            entry = d->entry();
        d->deleteLater();
    }
    co_return entry;
}
