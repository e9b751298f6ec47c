/*
 * Connects the cart widgets to the selling screen and runs the checkout as a background task. The
 * side panel starts the checkout directly, while the bottom bar opens the cart sheet and starts it
 * only if the sheet closed with a wish to pay. Tasks hold the screen through a QPointer, as it can
 * be destroyed while they wait.
 */
#include "features/pos/pos_cart.h"

#include "core/background.h"
#include "features/pos/cart_bar.h"
#include "features/pos/cart_panel.h"
#include "features/pos/loyalty_box.h"
#include "features/pos/cart_sheet.h"
#include "features/pos/pos_screen.h"
#include "features/pos/till_checkout.h"
#include "ui/labeled_field.h"
#include "ui/layout.h"

#include <QLayout>
#include <QPointer>

using namespace Qt::StringLiterals;

void startCheckout(PosScreen &screen)
{
    QPointer<PosScreen> guard(&screen);
    background::spawn(u"checkout"_s, [guard]() -> QCoro::Task<> {
        if (!guard)
            co_return;
        // Named, not a temporary of the co_await expression: GCC 12 destroys those twice.
        std::function<void()> done = [guard] {
            // The width is asked when this runs, not when the checkout starts, so a resize in
            // between counts.
            if (guard && ui::isWide(guard))
                guard->search()->edit()->setFocus();
        };
        PosScreen *screen = guard;
        co_await tillCheckout::run(screen, screen->services(), screen->state(), std::move(done));
    });
}

void attachCart(PosScreen &screen)
{
    auto *panel = new CartPanel(screen.services(), screen.state(), screen.cartSide());
    screen.cartSide()->layout()->addWidget(panel);
    QObject::connect(panel, &CartPanel::payRequested, &screen, [&screen] { startCheckout(screen); });

    auto *bar = new CartBar(screen.state(), screen.cartBar());
    // Replaces the zero margins that PosScreen gave this layout.
    screen.cartBar()->layout()->setContentsMargins(12, 8, 12, 12);
    screen.cartBar()->layout()->addWidget(bar);
    QObject::connect(bar, &CartBar::clicked, &screen, [&screen] {
        QPointer<PosScreen> guard(&screen);
        background::spawn(u"cart sheet"_s, [guard]() -> QCoro::Task<> {
            QPointer<CartSheet> sheet = new CartSheet(guard, guard->services(), guard->state());
            co_await ui::showModal(sheet);
            // The answer is read before the sheet is scheduled for deletion; a sheet that vanished
            // during the wait counts as not paying.
            const bool pay = sheet && sheet->wantsToPay();
            if (sheet)
                sheet->deleteLater();
            if (pay && guard)
                startCheckout(*guard);
        });
    });
}
