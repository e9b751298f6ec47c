/*
 * Builds the selling screen and keeps it in step with PosState, the catalogue, its sync and the
 * shift. Typing and category clicks only change the state; the state's change signal leads to
 * _refresh, which updates the controls and, when needed, the product filter. Filtered rows can
 * arrive later, so _showContent is also driven by the model and proxy signals and decides between
 * the grid and the three empty pages. Scanner input takes another path: an event filter on the
 * native window passes key presses to the state, which may return a finished code to add. The
 * cart's places are built here and filled by attachCart.
 */
#include "features/pos/pos_screen.h"

#include "app/app_services.h"
#include "core/background.h"
#include "ui/theme.h"
#include "data/product_search.h"
#include "features/pos/ask_qty.h"
#include "features/pos/pos_cart.h"
#include "features/pos/product_grid.h"
#include "ui/shell_nav.h"
#include "services/catalog_sync.h"
#include "services/product_catalog.h"
#include "services/shift_service.h"
#include "ui/alive.h"
#include "ui/catalog_list_model.h"
#include "ui/choice_row.h"
#include "ui/empty_state.h"
#include "ui/labeled_field.h"
#include "ui/layout.h"
#include "ui/modal_dialog.h"
#include "ui/product_filter_proxy.h"
#include "ui/section_app_bar.h"
#include "ui/snack.h"
#include "ui/text.h"
#include "ui/theme_watch.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {

constexpr int cartSideWidth = 380;

// The strip over the products while no shift is open; a click opens the shift section.
class ShiftNotice : public QFrame {
public:
    explicit ShiftNotice(QWidget *parent) : QFrame(parent)
    {
        setObjectName(u"shiftNotice"_s);
        setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(14, 10, 14, 10);
        row->setSpacing(10);
        auto *icon = new QLabel(this);
        auto *text = new QLabel(u"ما فيه وردية مفتوحة — افتح الوردية حتى تنحسب المبيعات في موازنة الصندوق"_s, this);
        text->setObjectName(u"shiftNoticeText"_s);
        text->setWordWrap(true);
        ui::setTextRole(text, textRole::bodySmall);
        auto *open = new QLabel(u"فتح"_s, this);
        open->setObjectName(u"shiftNoticeOpen"_s);
        ui::setTextRole(open, textRole::labelLarge);
        row->addWidget(icon);
        row->addWidget(text, 1);
        row->addWidget(open);
        // Colours and the pixmap are set in the theme callback, as they are baked into style
        // sheets and an image and would otherwise keep the old theme's values.
        ui::themed(this, [this, icon, text, open] {
            QColor tint = tone::amber;
            tint.setAlphaF(0.12f);
            setStyleSheet(u"#shiftNotice { background-color: %1; border-radius: 12px; }"_s.arg(tint.name(QColor::HexArgb)));
            icon->setPixmap(icons::pixmap(icons::wallet, 20, tone::amber, devicePixelRatioF()));
            text->setStyleSheet(u"color: %1;"_s.arg(currentTheme().colors.onSurface.name()));
            open->setStyleSheet(u"color: %1;"_s.arg(tone::amber.name()));
        });
    }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // The release must also fall inside the strip, so a press that is dragged away before
        // letting go does not navigate.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            ui::ShellNav::go(this, u"shift"_s);
        QFrame::mouseReleaseEvent(e);
    }
};

// Tells scannerKey whether the focused control takes typing. Spin boxes and plain text edits are
// tested separately because neither derives from QLineEdit or QTextEdit.
bool isTextField(const QWidget *w)
{
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QTextEdit *>(w) ||
           qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w);
}

} // namespace

PosScreen::PosScreen(AppServices &services, QWidget *parent)
    : QWidget(parent), _services(services), _state(new PosState(services.catalog(), this)),
      _model(ui::CatalogListModel::of(services.catalog())), _proxy(new ui::ProductFilterProxy(_model, this))
{
    setObjectName(u"posScreen"_s);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(new ui::SectionAppBar(services.syncStatus(), {.title = u"نقطة البيع"_s}, this));

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    col->addLayout(row, 1);

    // The products side.
    auto *products = new QWidget(this);
    products->setObjectName(u"productsSide"_s);
    auto *side = new QVBoxLayout(products);
    side->setContentsMargins(12, 8, 12, 0);
    side->setSpacing(8);
    _shiftNotice = new ShiftNotice(products);
    side->addWidget(_shiftNotice);

    _search = new LabeledField({.label = u"ابحث باسم المنتج أو امسح الباركود…"_s,
                                .onSubmitted = [this](const QString &) { submitSearch(); },
                                .icon = icons::search},
                               products);
    _search->setObjectName(u"posSearch"_s);
    _searchEnd = _search->addEndAction(QIcon());
    _searchEnd->setObjectName(u"posSearchEnd"_s);
    connect(_searchEnd, &QAction::triggered, this, [this] {
        if (_search->text().isEmpty())
            return; // the scanner icon has no action
        _search->setText(QString());
        _search->edit()->setFocus();
    });
    // textChanged also fires for setText, so clearing the field by its end button resets the
    // state's search through this same connection.
    connect(_search->edit(), &QLineEdit::textChanged, this, [this](const QString &t) { _state->setSearch(t); });
    side->addWidget(_search);

    // Starts without options; _refreshChips fills them at the end of the constructor and on each
    // catalogue change. It has no parent yet: the scroll area takes ownership in setWidget.
    _chips = new ui::ChoiceRow(ui::ChoiceRow::Look::chips, {}, _state->category());
    _chips->setObjectName(u"posCategories"_s);
    _chips->setProperty("transparent", true);
    connect(_chips, &ui::ChoiceRow::chosen, this, [this](const QString &key) { _state->setCategory(key); });
    auto *chipScroll = new QScrollArea(products);
    chipScroll->setWidget(_chips);
    chipScroll->setWidgetResizable(true);
    chipScroll->setFixedHeight(44);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    side->addWidget(chipScroll);

    auto *contentHost = new QWidget(products);
    _content = new QStackedLayout(contentHost);
    _grid = new ProductGrid(contentHost);
    _grid->setModel(_proxy);
    // A refused add, for whatever reason the state gives, is shown as an error; a successful one
    // needs nothing here, since the state's change signal updates the grid.
    connect(_grid, &ProductGrid::tapped, this, [this](const Product &p) {
        if (const ActionResult added = _state->add(p); !added)
            showSnack(this, added.text(), true);
    });
    connect(_grid, &ProductGrid::longPressed, this, &PosScreen::askAndAdd);
    _content->addWidget(_grid);
    _loading = new ui::EmptyState({.icon = icons::inventory, .title = u"جاري تحميل المنتجات…"_s}, contentHost);
    _loading->setObjectName(u"posCatalogLoading"_s);
    _content->addWidget(_loading);
    _catalogEmpty = new ui::EmptyState({.icon = icons::inventory,
                                    .title = u"لا توجد منتجات"_s,
                                    .message = u"أضف منتجاتك من قسم المنتجات أو من الموقع، ثم اضغط مزامنة"_s},
                                   contentHost);
    _catalogEmpty->setObjectName(u"posCatalogEmpty"_s);
    _content->addWidget(_catalogEmpty);
    _noResults = new ui::EmptyState({.icon = icons::searchOff, .title = u"ما فيه نتائج"_s}, contentHost);
    _noResults->setObjectName(u"posNoResults"_s);
    _content->addWidget(_noResults);
    side->addWidget(contentHost, 1);

    row->addWidget(products, 1);
    // The cart panel's place at the end of a wide window; its content is the cart panel.
    _cartSide = new QWidget(this);
    _cartSide->setObjectName(u"cartSide"_s);
    _cartSide->setFixedWidth(cartSideWidth);
    new QVBoxLayout(_cartSide);
    _cartSide->layout()->setContentsMargins(0, 0, 0, 0);
    row->addWidget(_cartSide);
    // The bottom bar of a narrow window, holding the button that opens the cart sheet.
    _cartBar = new QWidget(this);
    _cartBar->setObjectName(u"cartBar"_s);
    new QVBoxLayout(_cartBar);
    _cartBar->layout()->setContentsMargins(0, 0, 0, 0);
    col->addWidget(_cartBar);

    // The end icon is drawn in a theme colour, so a theme change has to run _refresh. This comes
    // after all the widgets _refresh touches have been created.
    ui::themed(_searchEnd, [this] { _refresh(); });
    connect(_state, &PosState::changed, this, &PosScreen::_refresh);
    connect(&services.catalog(), &ProductCatalog::changed, this, [this] {
        _refreshChips();
        _refresh();
    });
    connect(&services.catalogSync(), &CatalogSync::changed, this, &PosScreen::_refresh);
    connect(&services.shift(), &ShiftService::changed, this, &PosScreen::_refresh);
    // A long catalogue's rows, and the matches of a query over it, reach the grid a moment after the notice
    // or the keystroke (they are worked out on a worker): what the area shows follows the shown rows.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(_proxy, signal, this, &PosScreen::_showContent);
    connect(_proxy, &QAbstractItemModel::modelReset, this, &PosScreen::_showContent);
    connect(_proxy, &QAbstractItemModel::layoutChanged, this, &PosScreen::_showContent);
    connect(_model, &ui::CatalogListModel::followed, this, &PosScreen::_showContent);
    connect(_proxy, &ui::ProductFilterProxy::filtered, this, &PosScreen::_showContent);
    _refreshChips();
    _refresh();
    // Needs the state and both cart places with their layouts, because the cart widgets are added
    // to those layouts.
    attachCart(*this);
    _placeCart();
}

bool PosScreen::wide() const
{
    return ui::isWide(this);
}

// Derived from the page on display instead of a separate field, so the two cannot disagree.
PosScreen::Content PosScreen::content() const
{
    QWidget *shown = _content->currentWidget();
    if (shown == _loading)
        return Content::catalogLoading;
    if (shown == _catalogEmpty)
        return Content::catalogEmpty;
    if (shown == _noResults)
        return Content::noResults;
    return Content::grid;
}

// The option for all categories comes first, followed by the catalogue's own order. The state's
// category is passed along so that rebuilding the row keeps the selection.
void PosScreen::_refreshChips()
{
    QList<ui::ChoiceRow::Option> options{{allCategories(), u"الكل"_s, std::nullopt}};
    for (const ProductCategory &c : _services.catalog().categories())
        options << ui::ChoiceRow::Option{c.id, c.name, std::nullopt};
    _chips->setOptions(options, _state->category());
}

void PosScreen::_refresh()
{
    // Writing only on a difference keeps the cursor in place while the user types, and ends the
    // round trip: setText emits textChanged, which calls setSearch on the state, whose change
    // signal leads back here.
    if (_search->text() != _state->search())
        _search->setText(_state->search());
    _searchEnd->setIcon(icons::icon(_state->search().isEmpty() ? icons::scanner : icons::close,
                                    currentTheme().colors.muted, 20));
    _searchEnd->setToolTip(QString());
    if (_chips->selected() != _state->category())
        _chips->setSelected(_state->category());

    // The filter runs again only when its inputs changed; catalogue changes reach the grid through its model.
    const QString category = _state->category();
    const QString query = tillQuery(_state->search());
    if (!_filterSet || category != _filteredCategory || query != _filteredQuery) {
        // A longer query in the same category passes only products the shorter one passed.
        const bool narrows = _filterSet && category == _filteredCategory && query.contains(_filteredQuery);
        // Stored only after narrows was worked out from the previous values. Going from "mil" to
        // "milk" in one category narrows, so the proxy may keep to the rows already passed; going
        // back to "mil", or changing category, does not. _filterSet makes the first call set a
        // filter even if both strings are empty.
        _filterSet = true;
        _filteredCategory = category;
        _filteredQuery = query;
        // With no category and no query there is nothing to test, so an empty matcher replaces one
        // that would run for each product. The other branch captures copies of both strings, as
        // the matcher is used after this call returns.
        if (category == allCategories() && query.isEmpty())
            _proxy->setMatcher({});
        else
            _proxy->setMatcher([category, query](const Product &p, const ProductSearchKeys &k) {
                return tillMatches(p, k, category, query);
            }, narrows);
    }
    // Shown exactly while the shift service has no current shift; its change signal is connected
    // to _refresh.
    _shiftNotice->setVisible(!_services.shift().current());
    _showContent();
    _grid->setInCart(_state->inCart());
    _grid->setHighlighted(_state->lastAdded());
}

void PosScreen::_showContent()
{
    const ProductCatalog &catalog = _services.catalog();
    QWidget *shown = _grid;
    // An empty catalogue is judged first, so a search over no products says that they are loading
    // or missing, not that nothing matched.
    if (catalog.products().isEmpty())
        shown = _services.catalogSync().syncing() ? static_cast<QWidget *>(_loading) : _catalogEmpty;
    else if (_proxy->rowCount() == 0 && _model->current() && _proxy->settled())
        shown = _noResults;
    // No rows alone does not mean no results. Until the model is current and the proxy has
    // settled, rows may still be on their way, and the grid stays up instead of flashing the
    // message.
    if (_content->currentWidget() != shown)
        _content->setCurrentWidget(shown);
}

// Another section may be in front while this screen still exists and still filters the window's
// keys; scans must not reach the cart then.
bool PosScreen::_shown() const
{
    return ui::ShellNav::currentOf(this) == u"pos"_s && !ui::retired(this);
}

bool PosScreen::scannerKey(int key, const QString &text, quint64 at)
{
    // A dialog over the screen takes every key, scans included: nothing may change behind it.
    if (!_shown() || ui::ModalDialog::topOf(this))
        return false;
    const QWidget *focus = QApplication::focusWidget();
    // The state is told where the key would land, as the same characters can be a scan or ordinary
    // typing. The search box is tested before the general check, since it is a text field too and
    // would otherwise be reported as another one.
    PosState::KeyFocus where = PosState::KeyFocus::elsewhere;
    if (focus == _search->edit())
        where = PosState::KeyFocus::searchBox;
    else if (focus && isTextField(focus))
        where = PosState::KeyFocus::otherTextField;
    // Without a finished code the key is not consumed and goes on to the focused control. Only the
    // key that completes a code returns true, which keeps an Enter at its end, for example, from
    // also pressing a button.
    const std::optional<QString> code = _state->scannerKey(key, text, at, where);
    if (!code)
        return false;
    scan(*code);
    return true;
}

void PosScreen::scan(const QString &code)
{
    // The beep accompanies the message because someone scanning may not be looking at the screen.
    if (const ActionResult added = _state->scan(code); !added) {
        QApplication::beep();
        showSnack(this, added.text(), true);
    }
}

void PosScreen::submitSearch()
{
    if (const ActionResult added = _state->submitSearch(_search->text()); !added)
        showSnack(this, added.text(), true);
    // Focus returns to the search box after success and failure alike, ready for the next product.
    _search->edit()->setFocus();
}

void PosScreen::askAndAdd(const Product &p)
{
    // The dialog is awaited after this function has returned, so the product is copied into the
    // task and the screen is held by a QPointer.
    QPointer<PosScreen> self(this);
    background::spawn(u"quantity"_s, [self, p]() -> QCoro::Task<> {
        if (!self)
            co_return;
        const std::optional<int> n = co_await askQty(self, p.displayName);
        // Dismissing the dialog gives no number; that, zero and negative numbers all add nothing.
        if (!self || !n || *n <= 0)
            co_return;
        if (const ActionResult added = self->_state->add(p, *n); !added)
            showSnack(self, added.text(), true);
    });
}

bool PosScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _window && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Repeats of a held key are left out, so they cannot enter a scan as extra characters;
        // they still reach the focused control through the base class.
        if (!key->isAutoRepeat())
            return scannerKey(key->key(), key->text(), key->timestamp());
    }
    return QWidget::eventFilter(watched, event);
}

void PosScreen::_watchWindow()
{
    // Keys reach the window before any control of it, so one filter there sees every key press once, whichever
    // control has the focus.
    QWindow *w = window()->windowHandle();
    // Showing the screen again in the same window changes nothing. In a different window the
    // filter is taken off the old one first, so that its keys no longer reach this screen.
    if (w == _window)
        return;
    if (_window)
        _window->removeEventFilter(this);
    _window = w;
    if (w)
        w->installEventFilter(this);
}

void PosScreen::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // Done on show because the native window may not exist while the constructor runs;
    // windowHandle() returns null until it does.
    _watchWindow();
    _placeCart();
}

void PosScreen::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    _placeCart();
}

// Shows one of the two cart places and hides the other. It runs from the constructor, on show and
// on each resize, so crossing the width limit swaps them; both keep their widgets, and the cart
// itself lives in the shared state.
void PosScreen::_placeCart()
{
    const bool w = wide();
    _cartSide->setVisible(w);
    _cartBar->setVisible(!w);
}
