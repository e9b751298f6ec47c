/*
 * Hosts a CartPanel in a bottom sheet and turns the panel's two signals into the dialog's result.
 */
#include "features/pos/cart_sheet.h"

#include "features/pos/cart_panel.h"
#include "features/pos/loyalty_box.h"

#include <QFrame>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

CartSheet::CartSheet(QWidget *context, AppServices &services, PosState &state)
    : ui::ModalDialog(context, Placement::bottom, 720)
{
    setObjectName(u"cartSheet"_s);
    _panel = new CartPanel(services, state, surface());
    body()->addWidget(_panel, 1);
    connect(_panel, &CartPanel::clearedByOperator, this, &QDialog::reject);
    connect(_panel, &CartPanel::payRequested, this, [this] {
        // Set before accept(), so whoever reacts to the sheet finishing already reads the right
        // answer from wantsToPay().
        _pay = true;
        accept();
    });
}

void CartSheet::showEvent(QShowEvent *e)
{
    ui::ModalDialog::showEvent(e);
    _fit();
}

void CartSheet::_fit()
{
    // Measured at each show and cut to whole pixels: a parent 805 high gives 708.
    if (parentWidget())
        surface()->setFixedHeight(int(parentWidget()->height() * 0.88));
}
