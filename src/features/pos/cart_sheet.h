#pragma once
#include "ui/modal_dialog.h"

class AppServices;
class CartPanel;
class PosState;

// The narrow window's cart: the cart panel in a bottom sheet of 0.88 of the window's height. It follows the
// screen's state, so every change made in it redraws it; emptying the cart closes it, and the pay button
// closes it with wantsToPay() set so the checkout starts after it.
class CartSheet : public ui::ModalDialog {
    Q_OBJECT
public:
    CartSheet(QWidget *context, AppServices &services, PosState &state);

    CartPanel *panel() const { return _panel; }
    bool wantsToPay() const { return _pay; }

protected:
    void showEvent(QShowEvent *e) override;

private:
    void _fit();

    CartPanel *_panel;
    bool _pay = false;
};
