#pragma once
#include "features/pos/loyalty_box.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class AppServices;
class CartRow;
class ExtraButton;
class OrderTypeBox;
class PayChip;
class PosState;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
namespace ui {
class BusyButton;
class EmptyState;
}

// The sale in progress at the till: the lines with their quantities, the order type for food businesses,
// the totals, the discount, the company invoice or the loyalty customer, the payment method and the pay
// button. It keeps nothing of its own: it shows the screen's state, changes it only through the state's
// operations, and redraws on every change of it.
class CartPanel : public QWidget {
    Q_OBJECT
public:
    CartPanel(AppServices &services, PosState &state, QWidget *parent = nullptr);

    QList<CartRow *> rows() const { return _rows; }
    QToolButton *clearButton() const { return _clear; }
    ui::EmptyState *emptyState() const { return _empty; }
    OrderTypeBox *orderTypeBox() const { return _orderType; }
    // The summary rows: label -> amount text, as shown.
    QLabel *sumAmount(const QString &key) const;
    QWidget *sumRow(const QString &key) const;
    ExtraButton *discountButton() const { return _discount; }
    ExtraButton *companyButton() const { return _company; }
    LoyaltyBox *loyaltyBox() const { return _loyalty; }
    ui::BusyButton *payButton() const { return _pay; }

signals:
    // The pay button was pressed with lines in the cart.
    void payRequested();
    // The operator emptied the cart with the header's button.
    void clearedByOperator();

private:
    void _refresh();
    void _rebuildRows();
    QString _rowsKey() const;

    AppServices &_services;
    PosState &_state;
    QString _shownRows;
    QToolButton *_clear;
    QScrollArea *_scroll;
    QWidget *_lines;
    QVBoxLayout *_linesLayout;
    QList<CartRow *> _rows;
    ui::EmptyState *_empty;
    OrderTypeBox *_orderType;
    QWidget *_discountRow;
    QLabel *_discountAmount;
    QLabel *_subtotal;
    QLabel *_vat;
    QLabel *_total;
    ExtraButton *_discount;
    ExtraButton *_company;
    QVBoxLayout *_loyaltySlot;
    QPointer<LoyaltyBox> _loyalty;
    QList<PayChip *> _payChips;
    ui::BusyButton *_pay;
};
