#pragma once
#include <QAbstractButton>

class PosState;

// The narrow window's bottom bar button while the cart has lines: the cart icon with a badge counting all
// items, "السلة والدفع", and the total at the far end. A click opens the cart sheet.
class CartBar : public QAbstractButton {
    Q_OBJECT
public:
    explicit CartBar(PosState &state, QWidget *parent = nullptr);

    // The sum of the quantities of all lines.
    int items() const;
    QString totalText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    PosState &_state;
};
