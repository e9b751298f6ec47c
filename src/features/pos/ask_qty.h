#pragma once
// The quantity dialog of the till: a product's or a line's name, a whole-number field holding 1.
#include "ui/modal_dialog.h"

#include <QCoroTask>
#include <optional>

class LabeledField;
class QPushButton;

class QtyDialog : public ui::ModalDialog {
    Q_OBJECT
public:
    QtyDialog(QWidget *context, const QString &title);

    LabeledField *field() const { return _field; }
    QPushButton *addButton() const { return _add; }
    // The field's text as a whole number; none when it is not one (empty, decimal, letters).
    std::optional<int> value() const;

private:
    // Closes with the quantity unless it is more than a line may hold (the field then says so).
    void _submit();

    LabeledField *_field;
    QPushButton *_add;
};

// Asks for a quantity: the whole number typed when "إضافة" or Enter closes the dialog; none for "إلغاء",
// dismissing, or text that is not a whole number. More than CartLine::maxQty does not close it.
QCoro::Task<std::optional<int>> askQty(QWidget *context, QString title);
