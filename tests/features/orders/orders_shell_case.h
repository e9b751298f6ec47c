#pragma once
// The orders section inside the real home shell against the development back office, with sales made the
// way the till makes them (through the device and sales services), printers on loopback, and the theme
// switched for screenshots.
#include "../back_office_case.h"

#include "core/api.h"
#include "data/customer.h"
#include "data/product.h"
#include "features/orders/detail_scaffold.h"
#include "features/orders/device_sales.h"
#include "features/orders/orders_screen.h"
#include "features/orders/server_orders.h"
#include "services/device_service.h"
#include "services/sales_service.h"
#include "services/session_service.h"
#include "support/einvoice_profile.h"
#include "support/run_task.h"

#include <QLabel>
#include <QPushButton>
#include <QTabBar>

struct SaleOptions {
    std::optional<Customer> customer; // a loyalty customer, or the business buyer with b2b
    bool b2b = false;
    bool upload = true;
};

class OrdersShellCase : public BackOfficeScreenCase {
protected:
    // A sale of the catalogue's products, uploaded at once when online (as the till does).
    Sale sell(const QList<std::pair<QString, int>> &lines, SaleOptions o = {})
    {
        AppServices &s = services();
        const InvoiceNumber taken = testing_support::runTask(s.device().takeSeq());
        CheckoutInput in;
        for (const auto &[name, n] : lines) {
            const std::optional<Product> p = product(name);
            EXPECT_TRUE(p.has_value()) << name.toStdString();
            if (!p)
                continue;
            in.lines.append(CartLine::of(*p, n));
        }
        in.paymentMethod = PaymentMethod::cash;
        in.discountType = DiscountType::amount;
        in.orderType = OrderType::takeaway;
        in.cashierName = s.session().activeOperator()->empName;
        in.branchId = s.branchId();
        in.customer = o.customer;
        in.isB2b = o.b2b;
        for (const CartLine &l : std::as_const(in.lines))
            if (const ProductRef p = s.catalog().productRows().value(l.productId); p && p->trackInventory)
                in.stock.append({l.productId, l.qty});
        Sale sale = testing_support::runTask(
            s.sales().create(*s.device().id(), in, taken, s.business().seller()));
        if (o.upload && s.connectivity().online())
            testing_support::runTask(s.sales().upload(sale));
        return sale;
    }

    // Links the device's branch with the authority and syncs, so e-invoicing is active on the device.
    void linkEinvoicing()
    {
        const QString token = app.bo.signInDemo().access;
        const QJsonObject profile{{"p_branch", *services().branchId()}, {"p", testing_support::einvoiceProfile()}};
        ASSERT_EQ(app.bo.request("POST", "/rest/v1/rpc/zatca_save_profile", profile, token).status, 200);
        const QJsonObject link{{"device_id", services().api().deviceId()},
                               {"action", "onboard"},
                               {"branch_id", *services().branchId()},
                               {"otp", "123456"}};
        ASSERT_EQ(app.bo.request("POST", "/functions/v1/zatca-einvoice", link, token).status, 200);
        ASSERT_TRUE(testing_support::runTask(services().syncNow()));
        ASSERT_TRUE(business().zatcaActive());
    }

    OrdersScreen *orders()
    {
        auto *screen = openSection<OrdersScreen>(QStringLiteral("orders"));
        EXPECT_NE(screen, nullptr);
        return screen;
    }
    ServerOrders *serverTab()
    {
        OrdersScreen *screen = orders();
        screen->tabs()->setCurrentIndex(1);
        QCoreApplication::processEvents();
        return screen->serverTab();
    }
    // Waits until the server tab shows a loaded page.
    bool loaded(ServerOrders *tab)
    {
        return testing_support::waitUntil([&] {
            return tab->view() && !tab->view()->loading() && tab->view()->shown() == ui::AsyncViewBase::Shown::page;
        });
    }

    template <typename Sheet>
    Sheet *sheet()
    {
        return shown<Sheet>();
    }
    static QPushButton *button(QWidget *sheet, const QString &name)
    {
        for (QPushButton *b : sheet->findChildren<QPushButton *>(name))
            if (!b->isHidden())
                return b;
        return nullptr;
    }
    // The names of the action buttons a detail sheet offers, in order.
    static QStringList actionNames(DetailScaffold *d)
    {
        QStringList out;
        for (QWidget *w : d->actions())
            out << w->objectName();
        return out;
    }
    static QStringList notes(DetailScaffold *d)
    {
        QStringList out;
        for (QLabel *l : d->findChildren<QLabel *>(QStringLiteral("detailNote")))
            out << l->text();
        return out;
    }

};
