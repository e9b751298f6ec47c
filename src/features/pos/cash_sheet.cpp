/*
 * Takes the cash received for a sale and decides which amount to record. Each edit of the field,
 * typed or filled by a suggestion chip, runs _refresh(), which updates the message, the change
 * line and the confirm button. The button and the Enter key both end in _confirmNow(), which
 * checks canConfirm() again before it stores the result. askCash() wraps the sheet for callers and
 * returns that result. Comparisons are made in whole halalas.
 */
#include "features/pos/cash_sheet.h"

#include "core/format.h"
#include "ui/theme.h"
#include "ui/icons.h"
#include "ui/labeled_field.h"
#include "ui/number_text.h"
#include "ui/text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Whole riyals at or above `due`, in steps of `step` riyals; worked in halalas so 57.50 stays 5750.
double ceilTo(double due, qint64 step)
{
    const qint64 h = std::llround(due * 100);
    const qint64 unit = step * 100;
    // Integer division after adding unit - 1 rounds up and leaves exact multiples alone: 57.50 in
    // steps of 10 is (5750 + 999) / 1000 = 6, so 60.
    return double((h + unit - 1) / unit * step);
}

// Amounts compared to the halala, so 173.25 typed covers 173.25 due whatever the binary fractions say.
bool covers(double paid, double due)
{
    return std::llround(paid * 100) >= std::llround(due * 100);
}

// No customer hands over enough to be owed the largest banknote back: such an amount is a slip of the
// keys or a barcode that landed in the field, and recording it would misstate the drawer.
bool changeTooLarge(double paid, double due)
{
    // The first test also catches NaN and keeps the product within 64 bits, so it must come before
    // llround. With 173.25 due, 673.24 passes and 673.25 is refused.
    return !(paid < 1e13) || std::llround(paid * 100) - std::llround(due * 100) >= CashSheet::largestNote * 100;
}

} // namespace

QList<double> cashSuggestions(double due)
{
    // Nothing is suggested for a zero, negative or NaN amount, nor for one too large to work out
    // in halalas.
    if (!(due > 0) || due > 1e12)
        return {};
    QList<double> out;
    // For 57.50 the candidates 58, 60, 100, 100 and 500 become 58, 60, 100 and 500. For 620 the
    // duplicate 620 is dropped, and so is 500, which does not cover it.
    for (const double v : {ceilTo(due, 1), ceilTo(due, 10), ceilTo(due, 50), ceilTo(due, 100), 500.0})
        if (covers(v, due) && !out.contains(v))
            out.append(v);
    std::sort(out.begin(), out.end());
    return out;
}

CashSheet::CashSheet(QWidget *context, double total) : ui::ModalDialog(context, Placement::bottom, 520), _total(total)
{
    setObjectName(u"cashSheet"_s);
    QVBoxLayout *b = body();
    b->addWidget(ui::label(u"الدفع نقداً"_s, textRole::titleLarge, surface()));
    auto *due = ui::label(u"المطلوب: "_s + money(total, true), textRole::titleMedium, surface());
    due->setObjectName(u"cashDue"_s);
    b->addWidget(due);

    _amount = new LabeledField({.label = u"المبلغ المستلم (اختياري)"_s,
                                .keyboard = LabeledField::Keyboard::decimal,
                                .ltr = true,
                                .validator =
                                    [this](const QString &) -> std::optional<QString> {
                                        // The validator reads the field through paid() instead of
                                        // its argument, so the message and the button follow the
                                        // same limit.
                                        if (!changeTooLarge(paid(), _total))
                                            return std::nullopt;
                                        return u"لا يصح أن يبلغ الباقي "_s + money(double(largestNote), true) +
                                               u" أو أكثر — تأكد من المبلغ المستلم"_s;
                                    },
                                .autofocus = true,
                                .onSubmitted = [this](const QString &) { _confirmNow(); }},
                               surface());
    _amount->setObjectName(u"cashAmount"_s);
    b->addWidget(_amount);
    connect(_amount->edit(), &QLineEdit::textChanged, this, [this] { _refresh(); });

    auto *chipRow = new QHBoxLayout;
    chipRow->setSpacing(8);
    for (const double v : cashSuggestions(total)) {
        auto *chip = new QPushButton(money(v), surface());
        chip->setObjectName(u"cashChip"_s);
        chip->setProperty("variant", u"outlined"_s);
        // Keeps the keyboard focus in the amount field when a chip is clicked.
        chip->setFocusPolicy(Qt::NoFocus);
        connect(chip, &QPushButton::clicked, this, [this, v] {
            // A chip only fills the field; the sale still waits for confirmation.
            _amount->setText(v == std::trunc(v) ? QString::number(qint64(v)) : QString::number(v, 'f', 2));
        });
        chipRow->addWidget(chip);
        _chips.append(chip);
    }
    chipRow->addStretch(1);
    b->addLayout(chipRow);

    _change = ui::label(QString(), textRole::titleSmall, surface());
    _change->setObjectName(u"cashChange"_s);
    b->addWidget(_change);

    _confirm = new QPushButton(icons::icon(icons::check, currentTheme().colors.onPrimary, 20), u"تأكيد البيع"_s, surface());
    _confirm->setObjectName(u"cashConfirm"_s);
    _confirm->setMinimumHeight(52);
    connect(_confirm, &QPushButton::clicked, this, [this] { _confirmNow(); });
    b->addWidget(_confirm);
    // Sets the change line and the button for the empty field, before the first edit.
    _refresh();
}

double CashSheet::paid() const
{
    // Empty and unreadable text both give 0, which canConfirm() accepts as payment of the exact
    // amount.
    return ui::readNumber(_amount->text()).value_or(0);
}

bool CashSheet::canConfirm() const
{
    const double p = paid();
    // With 80 due, 0 and 100 pass, 50 is short, and 580 fails because 500 would go back.
    return p <= 0 || (covers(p, _total) && !changeTooLarge(p, _total));
}

void CashSheet::_refresh()
{
    const double p = paid();
    _amount->validate();
    // Hidden for an excessive amount, where the validator's message under the field speaks
    // instead.
    _change->setVisible(p > 0 && !changeTooLarge(p, _total));
    if (p > 0) {
        const bool enough = covers(p, _total);
        _change->setText(enough ? u"الباقي للعميل: "_s + money(p - _total, true) : u"المبلغ أقل من المطلوب"_s);
        _change->setStyleSheet(u"color: %1;"_s.arg((enough ? tone::green : tone::red).name()));
    }
    _confirm->setEnabled(canConfirm());
}

void CashSheet::_confirmNow()
{
    // Enter in the field does what the button does, and nothing while the button is disabled: a short
    // amount must never be recorded as the full one.
    if (!canConfirm())
        return;
    const double p = paid();
    // After the check above, an amount that does not cover the total can only be zero or less, so
    // the total is recorded. The result is stored before accept() ends the wait.
    _result = covers(p, _total) ? p : _total;
    accept();
}

QCoro::Task<std::optional<double>> askCash(QWidget *context, double total)
{
    // The sheet may be destroyed while the coroutine waits; the pointer then turns null and the
    // caller gets no amount, as after a dismissal.
    QPointer<CashSheet> sheet = new CashSheet(context, total);
    const int result = co_await ui::showModal(sheet);
    std::optional<double> paid;
    if (sheet) {
        if (result == QDialog::Accepted)
            paid = sheet->amountPaid();
        sheet->deleteLater();
    }
    co_return paid;
}
