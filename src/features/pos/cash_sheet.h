#pragma once
#include "ui/modal_dialog.h"

#include <QList>
#include <QCoroTask>
#include <optional>

class LabeledField;
class QLabel;
class QPushButton;
class QHBoxLayout;

// The amounts a customer is likely to hand over for `due` riyals: the next whole riyal, ten, fifty and
// hundred, and 500; each once, none below the amount due, in ascending order.
QList<double> cashSuggestions(double due);

// The bottom sheet that takes the cash received for a sale. It finishes Accepted with amountPaid(): the
// amount typed when it covers the amount due, else the amount due (so an empty field records exactly what
// is due); dismissing it gives nothing. An amount whose change would reach the largest banknote is refused
// with a message under the field.
class CashSheet : public ui::ModalDialog {
    Q_OBJECT
public:
    // The largest banknote, in riyals.
    static constexpr qint64 largestNote = 500;

    CashSheet(QWidget *context, double total);

    double total() const { return _total; }
    // The amount typed (a decimal comma counts as a point); 0 when it is not a number.
    double paid() const;
    // Enabled when nothing is typed, or the amount covers the amount due with less than largestNote back.
    bool canConfirm() const;
    std::optional<double> amountPaid() const { return _result; }

    LabeledField *amountField() const { return _amount; }
    QPushButton *confirmButton() const { return _confirm; }
    QList<QPushButton *> chips() const { return _chips; }
    QLabel *changeLine() const { return _change; }

private:
    void _refresh();
    void _confirmNow();

    double _total;
    std::optional<double> _result;
    LabeledField *_amount;
    QList<QPushButton *> _chips;
    QLabel *_change;
    QPushButton *_confirm;
};

// Opens the cash sheet for `total` and waits: the amount to record as paid, or none when dismissed.
QCoro::Task<std::optional<double>> askCash(QWidget *context, double total);
