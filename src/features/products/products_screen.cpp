/*
 * Shows the catalogue's products as cards that a search text and a category chip narrow down, and
 * opens the form for one product. Typing or choosing a chip stores the new value in _query or
 * _category and calls _refilter, which hands the proxy a matcher built on matches. Row changes in
 * the proxy come back through signals to _showEmpty, which picks between the list page and the
 * empty page. Catalogue changes rebuild the chips. Card taps and the add button start
 * openProductForm as a background task, which holds the screen through a QPointer because the
 * screen may go away first.
 */
#include "features/products/products_screen.h"

#include "app/app_services.h"
#include "core/background.h"
#include "features/products/product_card_delegate.h"
#include "features/products/product_form.h"
#include "services/product_catalog.h"
#include "services/connectivity_service.h"
#include "ui/alive.h"
#include "ui/card_list_view.h"
#include "ui/catalog_list_model.h"
#include "ui/choice_row.h"
#include "ui/empty_state.h"
#include "ui/floating_button.h"
#include "ui/labeled_field.h"
#include "ui/modal_dialog.h"
#include "ui/product_filter_proxy.h"
#include "ui/section_app_bar.h"
#include "ui/snack.h"

#include <QPointer>
#include <QScopeGuard>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Must equal the initial value of _category in the header, "all". If the two differed, the first
// filter would look for products whose category id is that text.
QString allKey()
{
    return u"all"_s;
}

} // namespace

ProductsScreen::ProductsScreen(AppServices &services, QWidget *parent) : QWidget(parent), _services(services)
{
    setObjectName(u"productsScreen"_s);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(new ui::SectionAppBar(services.syncStatus(), {.title = u"المنتجات"_s}, this));

    auto *top = new QVBoxLayout;
    top->setContentsMargins(16, 8, 16, 4);
    top->setSpacing(8);
    _search = new LabeledField({.label = u"ابحث بالاسم أو الباركود"_s, .icon = icons::search}, this);
    _search->setObjectName(u"productSearch"_s);
    connect(_search->edit(), &QLineEdit::textChanged, this, [this](const QString &t) {
        // Outer spaces don't count: " 62 " searches for "62", and spaces alone leave the query
        // empty.
        _query = t.trimmed();
        _refilter();
    });
    top->addWidget(_search);

    _chips = new ui::ChoiceRow(ui::ChoiceRow::Look::chips, {}, _category);
    _chips->setObjectName(u"categoryChips"_s);
    connect(_chips, &ui::ChoiceRow::chosen, this, [this](const QString &key) {
        _category = key;
        _refilter();
    });
    auto *chipScroll = new QScrollArea(this);
    chipScroll->setWidget(_chips);
    chipScroll->setWidgetResizable(true);
    chipScroll->setFixedHeight(44);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _chips->setProperty("transparent", true);
    top->addWidget(chipScroll);
    col->addLayout(top);

    auto *host = new QWidget(this);
    _pages = new QStackedLayout(host);
    _model = ui::CatalogListModel::of(services.catalog());
    _proxy = new ui::ProductFilterProxy(_model, this);
    _list = new ui::CardListView(host);
    _list->setObjectName(u"productList"_s);
    _list->setItemDelegate(new ProductCardDelegate(_list));
    _list->setModel(_proxy);
    connect(_list, &ui::CardListView::tapped, this, [this](int row) {
        QPointer<ProductsScreen> self(this);
        // The product is taken from the proxy at the tap, because row numbers can shift once the
        // filter or the catalogue changes.
        background::spawn(u"product form"_s,
                          [self, p = _proxy->product(row)] { return openProductForm(self, self->_services, p); });
    });
    // The order of adding fixes the indexes _showEmpty uses: 0 for the list, 1 for the empty page.
    _pages->addWidget(_list);
    auto *emptyPage = new QWidget(host);
    auto *emptyCol = new QVBoxLayout(emptyPage);
    emptyCol->setContentsMargins(16, 4, 16, 96); // room for the add button
    _empty = new ui::EmptyState({.icon = icons::inventory, .title = u"لا توجد منتجات"_s}, emptyPage);
    _empty->setObjectName(u"productsEmpty"_s);
    emptyCol->addWidget(_empty);
    emptyCol->addStretch(1);
    _pages->addWidget(emptyPage);
    col->addWidget(host, 1);
    // These two signals share one signature, so one list can hold both; modelReset and
    // layoutChanged have others and are connected on their own.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(_proxy, signal, this, &ProductsScreen::_showEmpty);
    connect(_proxy, &QAbstractItemModel::modelReset, this, &ProductsScreen::_showEmpty);
    connect(_proxy, &QAbstractItemModel::layoutChanged, this, &ProductsScreen::_showEmpty);
    connect(_proxy, &ui::ProductFilterProxy::filtered, this, &ProductsScreen::_showEmpty);
    // _showEmpty holds back while the model is not current, so the model has to trigger it as well
    // as the proxy.
    connect(_model, &ui::CatalogListModel::followed, this, &ProductsScreen::_showEmpty);

    auto *add = new ui::FloatingButton(u"منتج جديد"_s, icons::add, [this] {
        QPointer<ProductsScreen> self(this);
        background::spawn(u"product form"_s, [self] { return openProductForm(self, self->_services, std::nullopt); });
    }, this);
    add->setObjectName(u"newProduct"_s);

    connect(&services.catalog(), &ProductCatalog::changed, this, &ProductsScreen::_rebuildChips);
    // These calls come last: the first fills the chip row created without options, the second
    // reaches the proxy, the model and the pages.
    _rebuildChips();
    _refilter();
}

// Builds the search keys for this one product and lowers the query on each call; the list's
// matcher calls matches directly with keys it is given and a query lowered once.
bool ProductsScreen::passes(const Product &p, const QString &category, const QString &query)
{
    return matches(p, ProductSearchKeys(p), category, query, query.toLower());
}

bool ProductsScreen::matches(const Product &p, const ProductSearchKeys &keys, const QString &category,
                             const QString &query, const QString &lowerQuery)
{
    // A product without a category compares as empty text, so it drops out under a chip with a
    // non-empty id.
    if (category != allKey() && p.categoryId.value_or(QString()) != category)
        return false;
    if (query.isEmpty())
        return true;
    return keys.displayNameContains(p, query) || keys.name().contains(lowerQuery) || keys.barcode().contains(query);
}

QList<Product> ProductsScreen::shown() const
{
    return _proxy->products();
}

void ProductsScreen::_rebuildChips()
{
    QList<ui::ChoiceRow::Option> options{{allKey(), u"الكل"_s, std::nullopt}};
    for (const ProductCategory &c : _services.catalog().categories())
        options << ui::ChoiceRow::Option{c.id, c.name, std::nullopt};
    _chips->setOptions(options, _category);
}

void ProductsScreen::_refilter()
{
    // A longer query in the same category passes only products the shorter one passed.
    const bool narrows = _filteredCategory == _category && _query.contains(_filteredQuery);
    // Stored only after narrows is worked out, which needs the previous values. Going from "mil"
    // to "milk" in one category narrows; going back to "mil" or changing the category does not,
    // and neither does the first run, when _filteredCategory is unset.
    _filteredCategory = _category;
    _filteredQuery = _query;
    // With nothing to filter by, an empty matcher replaces the test. Otherwise the matcher holds
    // its own copies of category and query, so later typing cannot change a filter already
    // running.
    if (_category == allKey() && _query.isEmpty())
        _proxy->setMatcher({});
    else
        _proxy->setMatcher([category = _category, query = _query, lower = _query.toLower()](const Product &p,
                                                                                             const ProductSearchKeys &k) {
            return matches(p, k, category, query, lower);
        }, narrows);
    _showEmpty();
}

void ProductsScreen::_showEmpty()
{
    // While a filter or a long catalogue is still worked out, the rows shown stay as they are.
    if (_proxy->rowCount() == 0 && (!_proxy->settled() || !_model->current()))
        return;
    _pages->setCurrentIndex(_proxy->rowCount() == 0 ? 1 : 0);
}

QCoro::Task<> openProductForm(QWidget *context, AppServices &services, std::optional<Product> product)
{
    if (!context)
        co_return;
    if (!services.connectivity().online()) {
        showSnack(context, u"إضافة وتعديل المنتجات تحتاج إنترنت"_s, true);
        co_return;
    }
    // An edit starts from the row as stored: the catalogue holds only its typed fields. A second tap while
    // the row is read opens nothing more: the first tap's page is on its way.
    static bool reading = false;
    QJsonObject stored;
    if (product) {
        if (reading)
            co_return;
        reading = true;
        // Clears the flag on every way out of this block, an exception included. The block ends
        // before the form is shown, so the flag covers just the read.
        const auto done = qScopeGuard([] { reading = false; });
        const auto alive = ui::alive(context);
        const std::optional<QJsonObject> row = co_await services.catalog().productRow(product->id);
        // The context may have been destroyed during the read, so nothing below may use it before
        // this check.
        if (!alive)
            co_return;
        if (!row) {
            showSnack(context, u"تعذرت قراءة المنتج المحفوظ على الجهاز"_s, true);
            co_return;
        }
        stored = *row;
    }
    QPointer<ProductForm> page = new ProductForm(context, services, std::move(product), std::move(stored));
    co_await ui::showModal(page);
    // The page can be destroyed while the modal is open; the QPointer is then null and there is
    // nothing left to delete.
    if (page)
        page->deleteLater();
}
