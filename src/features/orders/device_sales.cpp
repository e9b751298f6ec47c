/*
 * Builds a placeholder page and a list page with a banner, and keeps them in step with
 * SalesService. A change in the sales or the connection goes through the gate, which has the model
 * follow the service and then calls _update() to choose the page and word the banner. The upload
 * button only starts a flush, while F5 runs refresh(), which waits out a running flush, flushes
 * again and then asks for the statuses. These tasks can outlast the widget, so its members are
 * touched after a wait only once it is known to be alive.
 */
#include "features/orders/device_sales.h"

#include "app/app_services.h"
#include "core/background.h"
#include "core/clock.h"
#include "core/format.h"
#include "ui/theme.h"
#include "features/orders/invoice_list.h"
#include "features/orders/sale_detail.h"
#include "features/orders/sale_list_model.h"
#include "services/connectivity_service.h"
#include "services/sales_service.h"
#include "ui/alive.h"
#include "ui/empty_state.h"
#include "ui/icons.h"
#include "ui/modal_dialog.h"
#include "ui/rebuild_gate.h"
#include "ui/spinner.h"
#include "ui/card.h"

#include <QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

DeviceSales::DeviceSales(AppServices &services, QWidget *parent) : QWidget(parent), _services(services)
{
    setObjectName(u"deviceSales"_s);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    _pages = new QStackedWidget(this);
    col->addWidget(_pages);

    _empty = new ui::EmptyState({.icon = icons::receipt, .title = u"ما فيه فواتير من هذا الجهاز بعد"_s}, _pages);
    _empty->setObjectName(u"deviceSalesEmpty"_s);
    _pages->addWidget(_empty);

    auto *listPage = new QWidget(_pages);
    auto *listCol = new QVBoxLayout(listPage);
    listCol->setContentsMargins(0, 8, 0, 0);
    listCol->setSpacing(6);

    auto *bannerBody = new QWidget;
    auto *bannerRow = new QHBoxLayout(bannerBody);
    bannerRow->setContentsMargins(0, 0, 0, 0);
    bannerRow->setSpacing(12);
    auto *uploadIcon = icons::label(icons::cloudUpload, 26, tone::amber, bannerBody);
    bannerRow->addWidget(uploadIcon);
    _bannerText = new QLabel(bannerBody);
    _bannerText->setObjectName(u"pendingText"_s);
    _bannerText->setWordWrap(true);
    _bannerText->setStyleSheet(u"font-weight: 700;"_s);
    bannerRow->addWidget(_bannerText, 1);
    _upload = new QPushButton(bannerBody);
    _upload->setObjectName(u"uploadNow"_s);
    _upload->setMinimumHeight(40);
    // The task captures the service and not the tab, so it holds no pointer that dies with this
    // widget.
    connect(_upload, &QPushButton::clicked, this, [this] {
        // Not awaited: the service's busy flag drives the label.
        SalesService *sales = &_services.sales();
        background::spawn(u"upload now"_s, [sales] { return sales->flush(); });
    });
    bannerRow->addWidget(_upload);
    QColor tint = tone::amber;
    tint.setAlphaF(0.12f);
    QColor edge = tone::amber;
    edge.setAlphaF(0.45f);
    _banner = new ui::Card({.child = bannerBody, .inset = {16, 12, 16, 12}, .color = tint, .borderColor = edge});
    _banner->setObjectName(u"pendingBanner"_s);
    auto *bannerHost = new QHBoxLayout;
    bannerHost->setContentsMargins(16, 0, 16, 0);
    bannerHost->addWidget(_banner);
    // The card is created without a parent; joining the page's layout here is what gives it to
    // listPage.
    listCol->addLayout(bannerHost);

    _spinner = new ui::Spinner(24, std::nullopt, listPage);
    _spinner->setObjectName(u"refreshIndicator"_s);
    _spinner->hide();
    listCol->addWidget(_spinner, 0, Qt::AlignHCenter);

    _model = new SaleListModel(services.sales(), this);
    _list = new InvoiceList(_model, listPage);
    listCol->addWidget(_list, 1);
    connect(_list, &InvoiceList::opened, this, [this](int row) {
        QPointer<DeviceSales> self(this);
        background::spawn(u"sale detail"_s, [self, row]() -> QCoro::Task<> {
            if (self)
                co_await self->open(row);
        });
    });
    // Added second, so its index is 1, the number _update() selects it by. A page inserted before
    // it would break that.
    _pages->addWidget(listPage);

    auto *f5 = new QShortcut(QKeySequence::Refresh, this);
    // Limits F5 to when the focus is in this tab or its children, so another widget of the window
    // can bind the same key without the two becoming ambiguous.
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QShortcut::activated, this, [this] {
        // The empty placeholder has nothing to refresh.
        if (empty())
            return;
        QPointer<DeviceSales> self(this);
        background::spawn(u"refresh sales"_s, self, [self] { return self->refresh(); });
    });

    // The list and the banner read every sale: they follow the service only while the tab is seen.
    _gate = new ui::RebuildGate(this, [this] {
        _model->follow();
        _update();
    });
    // Both signals are needed: the upload button depends on the service's busy flag and also on
    // being online.
    connect(&services.sales(), &SalesService::changed, _gate, &ui::RebuildGate::request);
    connect(&services.connectivity(), &ConnectivityService::changed, _gate, &ui::RebuildGate::request);
    // Sets the first page and banner text directly, without waiting for a signal.
    _update();
}

bool DeviceSales::empty() const
{
    // Tells which page is showing, not what the service holds: a change that the gate has not yet
    // let through is not reflected here.
    return _pages->currentWidget() == _empty;
}

QString DeviceSales::bannerText() const
{
    return _bannerText->text();
}

void DeviceSales::_update()
{
    const SalesService &sales = _services.sales();
    if (sales.sales().isEmpty()) {
        _pages->setCurrentWidget(_empty);
        return;
    }
    _pages->setCurrentIndex(1);
    // With 3 pending the banner reads "3 فاتورة بانتظار الرفع", then the age of the oldest if
    // there is one, and the deadline on a second line. With 0 it is hidden, though its text is
    // still set.
    const int pending = sales.pendingCount();
    _banner->setVisible(pending > 0);
    QString text = QString::number(pending) + u" فاتورة بانتظار الرفع"_s;
    if (sales.oldestPendingAge())
        if (const std::optional<QDateTime> oldest = sales.oldestPending())
            text += u" — أقدمها "_s + ago(*oldest, Clock::now());
    text += u"\n"_s + u"مهلة الهيئة 24 ساعة من وقت البيع."_s;
    _bannerText->setText(text);
    _upload->setText(sales.busy() ? u"جاري…"_s : u"ارفع الآن"_s);
    _upload->setEnabled(!sales.busy() && _services.connectivity().online());
}

QCoro::Task<> DeviceSales::refresh()
{
    // A second F5 during a refresh ends here, since the flag is cleared only after the statuses
    // are in.
    if (_refreshing)
        co_return;
    auto alive = ui::alive(this);
    _refreshing = true;
    _spinner->show();
    // Taken before the first wait, so the steps below reach the service without going through the
    // widget. A changed signal alone doesn't prove that the flush has ended, which is why the loop
    // asks busy() again.
    SalesService &sales = _services.sales();
    // A flush already under way is waited for, so the states read back are those after it.
    while (sales.busy())
        co_await qCoro(&sales, &SalesService::changed);
    co_await sales.flush();
    co_await sales.refreshZatcaStatuses();
    // The tab may have been destroyed during the waits; the flag and the spinner would then be
    // gone too.
    if (!alive)
        co_return;
    _refreshing = false;
    _spinner->hide();
}

QCoro::Task<> DeviceSales::open(int row)
{
    // The row number comes from an earlier click and the model may have shrunk since, so it is
    // checked against the present count.
    if (row < 0 || row >= _model->rowCount())
        co_return;
    // The sheet is a child of this tab and dies with it if the tab goes while the sheet is open.
    // The weak pointer turns null then, and deleteLater() is skipped.
    QPointer<SaleDetail> sheet = new SaleDetail(this, _services, _model->saleAt(row));
    co_await ui::showModal(sheet);
    if (sheet)
        sheet->deleteLater();
}
