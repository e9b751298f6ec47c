/*
 * Edits the order type, table number and delivery address held in PosState. User input goes
 * straight to the state, and refresh() brings the state back into the controls. The box does not
 * listen to the state itself, so its owner has to call refresh() after a change, including one
 * made by the type row here.
 */
#include "features/pos/order_type_box.h"

#include "features/pos/pos_state.h"
#include "ui/choice_row.h"
#include "ui/icons.h"
#include "ui/labeled_field.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

OrderTypeBox::OrderTypeBox(PosState &state, QWidget *parent) : QWidget(parent), _state(state)
{
    setObjectName(u"orderTypeBox"_s);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    _types = new ui::ChoiceRow(ui::ChoiceRow::Look::segmented,
                           {{orderTypeKey(OrderType::dineIn), u"محلي"_s, icons::restaurant},
                            {orderTypeKey(OrderType::takeaway), u"سفري"_s, icons::shoppingBag},
                            {orderTypeKey(OrderType::delivery), u"توصيل"_s, icons::deliveryRider}},
                           orderTypeKey(state.orderType()), this);
    _types->setObjectName(u"orderTypes"_s);
    col->addWidget(_types);
    _table = new LabeledField({.label = u"رقم الطاولة (اختياري)"_s, .maxLength = tableLimit}, this);
    _table->setObjectName(u"tableField"_s);
    col->addWidget(_table);
    _address = new LabeledField({.label = u"عنوان التوصيل"_s, .maxLength = addressLimit}, this);
    _address->setObjectName(u"addressField"_s);
    col->addWidget(_address);

    connect(_types, &ui::ChoiceRow::chosen, this, [this](const QString &key) {
        // A key that matches no order type leaves the state as it is.
        if (const std::optional<OrderType> t = orderTypeOf(key))
            _state.setOrderType(*t);
    });
    // textEdited fires only for the user's edits, not for setText, so the writes in refresh() do
    // not come back to the state as input.
    connect(_table->edit(), &QLineEdit::textEdited, this, [this](const QString &t) { _state.setTable(t); });
    connect(_address->edit(), &QLineEdit::textEdited, this, [this](const QString &t) { _state.setAddress(t); });
    refresh();
}

void OrderTypeBox::refresh()
{
    _types->setSelected(orderTypeKey(_state.orderType()));
    // Hiding a field does not clear it, so its text is there again when the type returns.
    _table->setVisible(_state.orderType() == OrderType::dineIn);
    _address->setVisible(_state.orderType() == OrderType::delivery);
    // Equal text is not written again, because setText would move the cursor to the end while the
    // user types in the middle.
    if (_table->text() != _state.table())
        _table->setText(_state.table());
    if (_address->text() != _state.address())
        _address->setText(_state.address());
}
