/*
 * Shows the products whose stock is tracked and keeps the list, the filter and the count tiles in
 * step with the catalogue. Catalogue signals pass through a RebuildGate to _rebuild(), which
 * recounts the states and picks the empty page or the list page. Typing and the filter row go to
 * _refilter(), which hands the proxy a new matcher. Both paths classify products with
 * stockState(), so counts and filters cannot disagree about a product. A tap on a card and the
 * history button start coroutines that wait for a modal to close.
 */
#include "features/inventory/inventory_screen.h"

#include "app/app_services.h"
#include "core/background.h"
#include "core/format.h"
#include "ui/rebuild_gate.h"
#include "ui/theme.h"
#include "features/inventory/adjust_sheet.h"
#include "features/inventory/stock_card_delegate.h"
#include "features/inventory/stock_log_page.h"
#include "ui/shell_nav.h"
#include "services/product_catalog.h"
#include "services/connectivity_service.h"
#include "ui/alive.h"
#include "ui/card_list_view.h"
#include "ui/catalog_list_model.h"
#include "ui/choice_row.h"
#include "ui/empty_state.h"
#include "ui/labeled_field.h"
#include "ui/modal_dialog.h"
#include "ui/product_filter_proxy.h"
#include "ui/section_app_bar.h"
#include "ui/snack.h"
#include "ui/stat_tile.h"
#include "ui/text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;


// The order of the tests decides the overlaps: out is tested before low, so a stock of 0 or less
// is out even when the alert level is 0 or higher. With an alert level of 5, a stock of 5 is low
// and 6 is good. Untracked comes first, so the quantity of such a product is never looked at.
StockState stockState(const Product &p)
{
    if (!p.trackInventory)
        return StockState::untracked;
    if (p.stockQuantity <= 0)
        return StockState::out;
    if (p.stockQuantity <= p.minStockAlert)
        return StockState::low;
    return StockState::good;
}

InventoryScreen::InventoryScreen(AppServices &services, QWidget *parent) : QWidget(parent), _services(services)
{
    setObjectName(u"inventoryScreen"_s);
    auto *history = new QToolButton(this);
    history->setObjectName(u"stockHistory"_s);
    history->setToolTip(u"سجل الحركة"_s);
    history->setIcon(icons::icon(icons::history, currentTheme().colors.onSurface, 24));
    history->setIconSize({24, 24});
    history->setFixedSize(40, 40);
    connect(history, &QToolButton::clicked, this, [this] {
        background::spawn(u"stock log"_s, this, [this] { return openLogs(); });
    });

    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(new ui::SectionAppBar(services.syncStatus(), {.title = u"المخزون"_s, .actions = {history}}, this));
    auto *host = new QWidget(this);
    _stack = new QStackedLayout(host);
    col->addWidget(host, 1);

    // No tracked product: the way to turn tracking on.
    // The shell is not known yet while the screen is made, so the link is shown or hidden at each rebuild.
    auto *toProducts = new QPushButton(u"المنتجات"_s);
    toProducts->setObjectName(u"toProducts"_s);
    toProducts->setProperty("variant", u"outlined"_s);
    connect(toProducts, &QPushButton::clicked, this, [this] { ui::ShellNav::go(this, u"products"_s); });
    QWidget *action = toProducts;
    _emptyPage = new ui::EmptyState({.icon = icons::warehouse,
                                 .title = u"ما فيه منتجات متتبعة المخزون"_s,
                                 .message = u"فعّل \"تتبع المخزون\" في المنتج، والكمية تنقص تلقائياً مع البيع"_s,
                                 .action = action},
                                host);
    _emptyPage->setObjectName(u"inventoryEmpty"_s);
    _stack->addWidget(_emptyPage);

    _listPage = new QWidget(host);
    auto *page = new QVBoxLayout(_listPage);
    page->setContentsMargins(16, 8, 16, 0);
    page->setSpacing(10);
    _tileRow = new QWidget(_listPage);
    auto *tiles = new QHBoxLayout(_tileRow);
    tiles->setContentsMargins(0, 0, 0, 0);
    tiles->setSpacing(10);
    page->addWidget(_tileRow);
    auto *controls = new QHBoxLayout;
    _search = new LabeledField({.label = u"بحث"_s, .icon = icons::search}, _listPage);
    _search->setObjectName(u"stockSearch"_s);
    connect(_search->edit(), &QLineEdit::textChanged, this, [this](const QString &t) {
        _query = t.trimmed();
        _refilter();
    });
    _filterRow = new ui::ChoiceRow(ui::ChoiceRow::Look::segmented,
                               {{u"all"_s, u"الكل"_s, std::nullopt},
                                {u"low"_s, u"ناقص"_s, std::nullopt},
                                {u"out"_s, u"نافد"_s, std::nullopt}},
                               _filter, _listPage);
    _filterRow->setObjectName(u"stockFilter"_s);
    connect(_filterRow, &ui::ChoiceRow::chosen, this, [this](const QString &key) {
        _filter = key;
        _refilter();
    });
    controls->addWidget(_search, 3);
    controls->addWidget(_filterRow, 2, Qt::AlignVCenter);
    page->addLayout(controls);
    _model = ui::CatalogListModel::of(services.catalog());
    _proxy = new ui::ProductFilterProxy(_model, this);
    // Lowest stock first; equal stocks keep the catalogue's order.
    _proxy->setOrder([](const Product &a, const Product &b) { return a.stockQuantity < b.stockQuantity; });
    _list = new ui::CardListView(_listPage);
    _list->setObjectName(u"stockList"_s);
    _list->setItemDelegate(new StockCardDelegate(_list));
    _list->setModel(_proxy);
    // The row is a row of the proxy, so the product is looked up there and not in the model. It is
    // copied at the tap, so a later reorder or catalogue change cannot switch which product the
    // sheet opens for.
    connect(_list, &ui::CardListView::tapped, this, [this](int row) {
        QPointer<InventoryScreen> self(this);
        background::spawn(u"stock adjust"_s, [self, p = _proxy->product(row)] { return self->adjust(p); });
    });
    page->addWidget(_list, 1);
    _stack->addWidget(_listPage);

    // Made after the pages, because _rebuild() uses them, and before the direct _rebuild() call
    // below, because that starts by calling the gate.
    _gate = new ui::RebuildGate(this, [this] { _rebuild(); });
    connect(&services.catalog(), &ProductCatalog::changed, _gate, &ui::RebuildGate::request);
    connect(&services.catalog(), &ProductCatalog::stockChanged, _gate, &ui::RebuildGate::request);
    // The matcher has to be set once here: it is what leaves untracked products out of the list,
    // and _rebuild() does not set it.
    _refilter();
    _rebuild();
}

QList<Product> InventoryScreen::shown() const
{
    return _proxy->products();
}

// The matcher holds copies of the filter and the query, so a change to either field has no effect
// on the list until this runs again. Untracked products are refused under every filter; the "all"
// key passes both state tests. With "low" chosen, a stock of 3 with alert level 5 stays, while a
// stock of 0 is out and drops away. The query must then be empty or be found in the name or a
// barcode.
void InventoryScreen::_refilter()
{
    _proxy->setMatcher([filter = _filter, query = _query](const Product &p, const ProductSearchKeys &) {
        const StockState s = stockState(p);
        if (s == StockState::untracked)
            return false;
        if ((filter == u"low"_s && s != StockState::low) || (filter == u"out"_s && s != StockState::out))
            return false;
        return query.isEmpty() || p.displayName.contains(query) || barcodeContains(p, query);
    });
}

void InventoryScreen::_rebuild()
{
    _gate->done();
    int tracked = 0, low = 0, out = 0;
    // Counts the whole catalogue and not the proxy's rows, so the tiles do not change with the
    // search or the filter. Each comparison adds 1 or 0.
    for (const Product &p : _services.catalog().products()) {
        const StockState s = stockState(p);
        tracked += s != StockState::untracked;
        low += s == StockState::low;
        out += s == StockState::out;
    }
    // The button is found by its object name, which must match the one set in the constructor;
    // with another name the link would silently keep its old visibility.
    if (QPushButton *b = _emptyPage->findChild<QPushButton *>(u"toProducts"_s))
        b->setVisible(ui::canSection(this, u"products"_s));
    // The old tiles stay as they are on the hidden list page and are replaced at the next rebuild
    // that finds a tracked product.
    if (tracked == 0) {
        _stack->setCurrentWidget(_emptyPage);
        return;
    }
    _stack->setCurrentWidget(_listPage);

    // deleteLater() waits for the event loop, so each old tile is hidden first; otherwise it would
    // show beside the new ones until then.
    for (ui::StatTile *t : _tiles)
        t->hide(), t->deleteLater();
    _tiles.clear();
    // The first count includes the other two: 10 tracked products with 2 low and 1 out show 10, 2
    // and 1.
    _tiles << new ui::StatTile({.label = u"متتبعة"_s, .value = double(tracked), .icon = icons::inventory}, _tileRow)
           << new ui::StatTile({.label = u"قاربت النفاد"_s, .value = double(low), .icon = icons::warehouse, .color = tone::amber}, _tileRow)
           << new ui::StatTile({.label = u"نفدت"_s, .value = double(out), .icon = icons::errorOutline, .color = tone::red}, _tileRow);
    for (ui::StatTile *t : _tiles)
        _tileRow->layout()->addWidget(t);

}

// Runs across the whole life of the sheet, so the screen or the sheet may be gone when the await
// returns. Offline it ends with a message before a sheet is made.
QCoro::Task<> InventoryScreen::adjust(Product product)
{
    if (!_services.connectivity().online()) {
        showSnack(this, u"تعديل المخزون يحتاج إنترنت"_s, true);
        co_return;
    }
    auto alive = ui::alive(this);
    QPointer<AdjustSheet> sheet = new AdjustSheet(this, _services, std::move(product));
    const int result = co_await ui::showModal(sheet);
    // The result is copied out before the sheet is scheduled for deletion; a sheet that is already
    // gone counts as no result.
    const std::optional<double> stock = sheet ? sheet->newStock() : std::nullopt;
    if (sheet)
        sheet->deleteLater();
    // The alive test comes first because the message below uses this screen. A sheet closed
    // without saving, or without a new stock, ends silently.
    if (!alive || result != QDialog::Accepted || !stock)
        co_return;
    showSnack(this, u"المخزون الآن "_s + ltr(qty(*stock)));
}

QCoro::Task<> InventoryScreen::openLogs()
{
    // The page may be destroyed while it is awaited, so it is deleted only if the pointer still
    // holds it. Nothing of the screen is used after the await.
    QPointer<StockLogPage> page = new StockLogPage(this, _services);
    co_await ui::showModal(page);
    if (page)
        page->deleteLater();
}
