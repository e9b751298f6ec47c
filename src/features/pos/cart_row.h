#pragma once
#include "data/cart_line.h"

#include <QJsonObject>
#include <QList>
#include <QWidget>

class PosState;
class QComboBox;
class QLabel;
class QToolButton;

// One line of the cart: name, amount (or free), the specialist when the business has any, the free toggle
// and the quantity with minus and plus. Every change goes through the screen's state.
class CartRow : public QWidget {
    Q_OBJECT
public:
    CartRow(PosState &state, qsizetype index, const QList<QJsonObject> &specialists, QWidget *parent = nullptr);

    qsizetype index() const { return _index; }
    QLabel *amountLabel() const { return _amount; }
    QToolButton *freeButton() const { return _free; }
    QToolButton *minusButton() const { return _minus; }
    QToolButton *plusButton() const { return _plus; }
    QToolButton *qtyButton() const { return _qty; }

private:
    const CartLine &_line() const;

    PosState &_state;
    qsizetype _index;
    QLabel *_amount;
    QComboBox *_specialist = nullptr;
    QToolButton *_free;
    QToolButton *_minus;
    QToolButton *_qty;
    QToolButton *_plus;
};
