#pragma once
#include "data/sale_choices.h"
#include "ui/modal_dialog.h"

#include <QCoroTask>
#include <optional>

class LabeledField;
class QLabel;
class QPushButton;
namespace ui {
class ChoiceRow;
}

// The invoice discount as an amount (riyals, VAT included) or a percentage of the gross. A discount that
// is not below the gross is shown in red and cannot be applied. Finishes Accepted with entry().
class DiscountDialog : public ui::ModalDialog {
    Q_OBJECT
public:
    DiscountDialog(QWidget *context, DiscountEntry current, double gross);

    DiscountType type() const { return _type; }
    // The discount the typed value gives, in riyals to the halala; 0 for nothing or no number.
    double amount() const;
    bool invalid() const;
    const std::optional<DiscountEntry> &entry() const { return _entry; }

    ui::ChoiceRow *typeRow() const { return _typeRow; }
    LabeledField *valueField() const { return _value; }
    QLabel *line() const { return _line; }
    QPushButton *applyButton() const { return _apply; }
    QPushButton *noneButton() const { return _none; }

private:
    void _refresh();

    double _gross;
    DiscountType _type;
    std::optional<DiscountEntry> _entry;
    ui::ChoiceRow *_typeRow;
    LabeledField *_value;
    QLabel *_line;
    QPushButton *_none;
    QPushButton *_apply;
};

// A value as the field shows it: whole values with one decimal zero ("10.0"), others as they are ("12.5").
QString discountValueText(double value);

// Opens the dialog and waits: the new discount, or none when dismissed (the discount then stays).
QCoro::Task<std::optional<DiscountEntry>> askDiscount(QWidget *context, DiscountEntry current, double gross);
