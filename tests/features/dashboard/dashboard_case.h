#pragma once
// The dashboard in the home shell against the development back office, with sales made as the till makes
// them; the clock of the program set back to the system's after each test.
#include "../back_office_case.h"

#include "core/clock.h"
#include "data/sale.h"
#include "features/dashboard/dashboard_screen.h"
#include "services/device_service.h"
#include "services/sales_service.h"
#include "ui/stat_tile.h"

#include <QLabel>

class DashboardCase : public BackOfficeScreenCase {
protected:
    void TearDown() override
    {
        BackOfficeScreenCase::TearDown();
        Clock::set({});
    }

    DashboardScreen *open()
    {
        auto *s = openSection<DashboardScreen>("dashboard");
        EXPECT_NE(s, nullptr);
        // The shell opened on the dashboard when the test began: wait for that load, then load afresh.
        EXPECT_TRUE(testing_support::waitUntil([&] { return !s->loading(); }));
        testing_support::runTask(s->load());
        return s;
    }
    // A sale through the sales service, as the till makes it, uploaded when online.
    Sale sell(const QList<std::pair<QString, int>> &lines, PaymentMethod method)
    {
        const InvoiceNumber taken = testing_support::runTask(services().device().takeSeq());
        CheckoutInput in;
        for (const auto &[name, count] : lines) {
            const std::optional<Product> p = product(name);
            EXPECT_TRUE(p) << name.toStdString();
            in.lines << CartLine::of(*p, count);
        }
        in.paymentMethod = method;
        in.orderType = OrderType::takeaway;
        in.branchId = services().branchId();
        const Sale sale = testing_support::runTask(services().sales().create(*services().device().id(), in, taken,
                                                            services().business().seller()));
        if (services().connectivity().online())
            testing_support::runTask(services().sales().upload(sale, std::chrono::milliseconds(5000)));
        return sale;
    }
    QString tile(DashboardScreen *s, const char *name)
    {
        auto *t = s->findChild<ui::StatTile *>(QString::fromLatin1(name));
        return t ? t->value() : QStringLiteral("<none>");
    }
    QString note(DashboardScreen *s)
    {
        auto *l = s->findChild<QLabel *>("offlineNote");
        return l && !l->isHidden() ? l->text() : QString();
    }
    QStringList names()
    {
        QStringList out;
        for (const ProductRef &p : catalog().productRows())
            if (p->isActive && p->basePrice > 0)
                out << p->displayName;
        out.sort();
        return out;
    }
};

