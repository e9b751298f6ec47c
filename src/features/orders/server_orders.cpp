/*
 * Shows a search field above an async view and reloads by putting a whole new view in place of the
 * old one. Each change of the text restarts the debounce timer; when it fires, _newView makes a
 * view whose loader sends the cleaned search text to the server. _page then turns the rows that
 * come back into an empty state or an invoice list. A click on a row opens its detail sheet
 * through open(), which also passes on the view's reload, so that a change made in the sheet can
 * refresh the list behind it.
 */
#include "features/orders/server_orders.h"

#include "app/app_services.h"
#include "core/background.h"
#include "features/orders/invoice_list.h"
#include "features/orders/order_detail.h"
#include "features/orders/order_list_model.h"
#include "features/orders/orders_query.h"
#include "ui/empty_state.h"
#include "ui/labeled_field.h"
#include "ui/modal_dialog.h"

#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

ServerOrders::ServerOrders(AppServices &services, QWidget *parent) : QWidget(parent), _services(services)
{
    setObjectName(u"serverOrders"_s);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    _search = new LabeledField({.label = u"ابحث برقم الفاتورة أو اسم العميل"_s, .icon = icons::search}, this);
    _search->setObjectName(u"orderSearch"_s);
    auto *bar = new QVBoxLayout;
    bar->setContentsMargins(16, 8, 16, 4);
    bar->addWidget(_search);
    col->addLayout(bar);

    // One pending reload at most: every change of the text starts the wait again.
    _debounce.setSingleShot(true);
    _debounce.setInterval(debounce);
    connect(_search->edit(), &QLineEdit::textChanged, this, [this] { _debounce.start(); });
    connect(&_debounce, &QTimer::timeout, this, [this] {
        ++_reloadKey;
        _newView();
    });
    // The first load does not wait for the timer and leaves _reloadKey at 0; the key counts only
    // the loads started by a search.
    _newView();
}

// The list is looked up by type inside the page. An empty result gives null too, because its page
// holds only the empty state.
InvoiceList *ServerOrders::list() const
{
    return _view && _view->shown() == ui::AsyncViewBase::Shown::page && _view->content()
               ? _view->content()->findChild<InvoiceList *>()
               : nullptr;
}

void ServerOrders::_newView()
{
    // The old view goes when the event loop runs again, but _view already points to the new one
    // when this method returns.
    if (_view)
        _view->deleteLater();
    // The load takes the Api by pointer, so the Api must outlive a load still running after this
    // tab is gone.
    Api *api = &_services.api();
    QPointer<ServerOrders> self(this);
    // Not a coroutine itself: the text is read now, and the load holds nothing of this tab.
    View::Load load = [self, api]() {
        const QString q = self ? orders::cleanSearch(self->_search->text()) : QString();
        if (self)
            emit self->loadStarted(q);
        return orders::loadList(*api, q);
    };
    _view = new View(std::move(load), [this](QWidget *parent, const QList<QJsonObject> &rows, View::Reload reload) {
        return _page(parent, rows, std::move(reload));
    }, this);
    _view->setObjectName(u"ordersView"_s);
    static_cast<QVBoxLayout *>(layout())->addWidget(_view, 1);
}

QWidget *ServerOrders::_page(QWidget *parent, const QList<QJsonObject> &rows, View::Reload reload)
{
    auto *page = new QWidget(parent);
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    if (rows.isEmpty()) {
        col->addSpacing(80);
        auto *empty = new ui::EmptyState({.icon = icons::receipt, .title = u"لا توجد فواتير"_s}, page);
        empty->setObjectName(u"ordersEmpty"_s);
        col->addWidget(empty);
        col->addStretch(1);
        return page;
    }
    // Both belong to the page, which ties the model's life to that of the list whose signal uses
    // it below.
    auto *model = new OrderListModel(rows, page);
    auto *list = new InvoiceList(model, page);
    col->addWidget(list, 1);
    QPointer<ServerOrders> self(this);
    connect(list, &InvoiceList::opened, this, [self, model, reload](int row) {
        if (!self || row < 0 || row >= model->rowCount())
            return;
        // Copied out of the model, because the task goes on while the sheet is open and a new
        // search may meanwhile drop this page with its model.
        const QJsonObject order = model->rowAt(row);
        background::spawn(u"invoice detail"_s, [self, order, reload]() -> QCoro::Task<> {
            if (self)
                co_await self->open(order, reload);
        });
    });
    return page;
}

QCoro::Task<> ServerOrders::open(QJsonObject row, View::Reload reload)
{
    std::function<void()> onChanged = [reload] { background::spawn(u"invoice list"_s, reload); };
    QPointer<OrderDetail> sheet = new OrderDetail(this, _services, std::move(row), std::move(onChanged));
    co_await ui::showModal(sheet);
    // The sheet may have been destroyed during the wait; the QPointer is then null and nothing is
    // left to delete.
    if (sheet)
        sheet->deleteLater();
}
