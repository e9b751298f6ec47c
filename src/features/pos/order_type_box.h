#pragma once
#include "data/sale_choices.h"

#include <QWidget>

class LabeledField;
class PosState;
namespace ui {
class ChoiceRow;
}

// The food business's order type: dine in (with the table number), takeaway or delivery (with the
// address). The fields write to the screen's state, so their texts survive a change of order type until
// the next completed sale.
class OrderTypeBox : public QWidget {
    Q_OBJECT
public:
    static constexpr int tableLimit = 10;
    static constexpr int addressLimit = 300;

    OrderTypeBox(PosState &state, QWidget *parent = nullptr);
    // Shows the state's order type and texts.
    void refresh();

    ui::ChoiceRow *types() const { return _types; }
    LabeledField *tableField() const { return _table; }
    LabeledField *addressField() const { return _address; }

private:
    PosState &_state;
    ui::ChoiceRow *_types;
    LabeledField *_table;
    LabeledField *_address;
};
