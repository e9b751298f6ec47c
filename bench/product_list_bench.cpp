// The product lists over a large catalogue: one keystroke in a search box, from the text change to the
// repainted list, and a scanned barcode to its line in the till's cart.
#include "app/app_services.h"
#include "printing/fonts.h"
#include "core/store.h"
#include "ui/theme.h"
#include "features/products/products_screen.h"
#include "services/catalog_sync.h"
#include "services/product_catalog.h"
#include "services/desktop_notifier.h"
#include "support/memory_secret_backend.h"
#include "support/run_task.h"
#include "core/format.h"
#include "features/pos/pos_screen.h"
#include "features/pos/pos_state.h"
#include "ui/shell_nav.h"
#include "ui/catalog_list_model.h"
#include "ui/labeled_field.h"
#include "ui/product_filter_proxy.h"
#include "ui/status_chip.h"
#include "ui/card.h"
#include "ui/text.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWindow>
#include <map>
#include <stdexcept>
#include <QJsonArray>
#include <QLineEdit>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int catalogSize = 50000;

class NoNotifications : public DesktopNotifier {
public:
    QCoro::Task<bool> init(NotificationIdentity) override { co_return false; }
    QCoro::Task<bool> show(int, QString, QString, QString) override { co_return false; }
};

QJsonObject catalogDoc(int n)
{
    QJsonArray products;
    QJsonArray categories;
    for (int c = 0; c < 12; ++c)
        categories.append(QJsonObject{{u"id"_s, u"c%1"_s.arg(c)}, {u"name"_s, u"فئة %1"_s.arg(c)}, {u"sort_order"_s, c}});
    for (int i = 0; i < n; ++i)
        products.append(QJsonObject{
            {u"id"_s, u"p%1"_s.arg(i)},
            {u"name_ar"_s, u"منتج رقم %1"_s.arg(i)},
            {u"name"_s, u"Item %1"_s.arg(i)},
            {u"base_price"_s, 1 + i % 500},
            {u"tax_inclusive"_s, true},
            {u"vat_category"_s, u"S"_s},
            {u"barcode"_s, u"628%1"_s.arg(i, 10, 10, QLatin1Char('0'))},
            {u"sku"_s, u"SKU-%1"_s.arg(i)},
            {u"category_id"_s, u"c%1"_s.arg(i % 12)},
            {u"sort_order"_s, i % 50},
            {u"track_inventory"_s, i % 3 == 0},
            {u"stock_quantity"_s, i % 40},
        });
    return QJsonObject{{u"products"_s, products}, {u"categories"_s, categories}};
}

// The services with a large catalogue loaded from its document, without a server or a session.
struct Shop {
    QTemporaryDir data;
    std::unique_ptr<AppServices> app;

    explicit Shop(int n)
    {
        AppServicesOptions o;
        o.dataDir = data.path();
        o.apiBase = u"https://127.0.0.1:9/api/db"_s;
        o.secrets = std::make_unique<MemorySecretBackend>();
        o.notifier = std::make_unique<NoNotifications>();
        app = testing_support::runTask(AppServices::create(std::move(o)));
        testing_support::runTask(app->store().write(u"catalog_t"_s, catalogDoc(n)));
        testing_support::runTask(app->catalogSync().load(u"t"_s));
        if (app->catalog().products().size() != n)
            throw std::runtime_error("catalogue not loaded");
    }
};

// One shop per catalogue size, made on first use.
Shop &shopOf(int n)
{
    static std::map<int, std::unique_ptr<Shop>> shops;
    auto &s = shops[n];
    if (!s)
        s = std::make_unique<Shop>(n);
    return *s;
}

// The products list as it was before it became a list view: one card widget per product, all of them made
// again on every keystroke (the same card the screen built).
QWidget *widgetCard(const Product &p)
{
    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    auto *start = new QVBoxLayout;
    start->setSpacing(6);
    start->addWidget(ui::label(p.displayName, textRole::titleSmall, body));
    auto *small = new QHBoxLayout;
    small->setSpacing(8);
    if (p.barcode && !p.barcode->isEmpty()) {
        auto *code = ui::label(*p.barcode, textRole::bodySmall, body);
        code->setLayoutDirection(Qt::LeftToRight);
        ui::setMuted(code);
        small->addWidget(code);
    }
    if (p.vatCategory != VatCategory::standard)
        small->addWidget(new ui::StatusChip(
            {.label = vatCategoryShortLabel(p.vatCategory), .color = tone::blue}, body));
    if (p.trackInventory)
        small->addWidget(new ui::StatusChip({.label = u"مخزون "_s + qty(p.stockQuantity),
                                         .color = p.stockQuantity > p.minStockAlert ? tone::green : tone::red},
                                        body));
    small->addStretch(1);
    start->addLayout(small);
    row->addLayout(start, 1);
    auto *price = ui::label(money(double(p.unit().halalas) / 100.0) + u" \u20C1"_s, textRole::titleSmall, body);
    price->setWordWrap(false);
    row->addWidget(price);
    return new ui::Card({.child = body, .inset = {16, 12, 16, 12}, .onTap = [] {}});
}

class WidgetList : public QWidget {
public:
    WidgetList(const ProductCatalog &catalog, QWidget *parent) : QWidget(parent), _catalog(catalog)
    {
        auto *col = new QVBoxLayout(this);
        _box = new QLineEdit(this);
        col->addWidget(_box);
        auto *host = new QWidget;
        _list = new QVBoxLayout(host);
        _list->setContentsMargins(16, 4, 16, 96);
        _list->setSpacing(6);
        auto *scroll = new QScrollArea(this);
        scroll->setWidgetResizable(true);
        scroll->setWidget(host);
        col->addWidget(scroll, 1);
        connect(_box, &QLineEdit::textChanged, this, [this] { _rebuild(); });
        _rebuild();
    }
    QLineEdit *box() const { return _box; }

private:
    void _rebuild()
    {
        while (QLayoutItem *item = _list->takeAt(0)) {
            if (QWidget *w = item->widget())
                w->hide(), w->deleteLater();
            delete item;
        }
        const QString q = _box->text().trimmed();
        for (const Product &p : _catalog.products())
            if (ProductsScreen::passes(p, u"all"_s, q))
                _list->addWidget(widgetCard(p));
        _list->addStretch(1);
    }

    const ProductCatalog &_catalog;
    QLineEdit *_box;
    QVBoxLayout *_list;
};

QWidget *windowWith(const std::function<QWidget *(QWidget *)> &make)
{
    auto *w = new QWidget;
    w->resize(1366, 820);
    QWidget *screen = make(w);
    screen->resize(w->size());
    w->show();
    QCoreApplication::processEvents();
    // A long catalogue reaches the lists a moment after they are built.
    for (const ui::ProductFilterProxy *proxy : w->findChildren<ui::ProductFilterProxy *>()) {
        const auto *model = qobject_cast<const ui::CatalogListModel *>(proxy->sourceModel());
        if (!testing_support::waitUntil([model] { return model->current(); }, 120000))
            throw std::runtime_error("the product list did not fill");
    }
    QCoreApplication::processEvents();
    return w;
}

// What the search box holds after each key of typing a name and deleting it again.
const QStringList keystrokes = {u"i"_s,      u"it"_s,   u"ite"_s, u"item"_s, u"item "_s, u"item 1"_s, u"item 12"_s,
                                u"item 1"_s, u"item "_s, u"item"_s, u"ite"_s,  u"it"_s,    u"i"_s,      u""_s};

// One keystroke per run, timed from the text change until the list has been laid out and painted.
void typeInto(benchmark::State &state, QWidget *screen, QLineEdit *box, int &step)
{
    // Into one kept image, as a window repaints into the backing store it keeps: an image made for each
    // keystroke was faulted in page by page, 2 to 15 ms a keystroke by what the process had freed before.
    // It is made and drawn into before the first key, as a shown window's is.
    static QPixmap frame;
    if (frame.size() != screen->size()) {
        frame = QPixmap(screen->size());
        screen->render(&frame);
    }
    for (auto _ : state) {
        box->setText(keystrokes[step++ % keystrokes.size()]);
        // A long list is filtered on a worker: the keystroke ends once its matches are shown.
        for (const ui::ProductFilterProxy *proxy : screen->findChildren<ui::ProductFilterProxy *>())
            testing_support::waitUntil([proxy] { return proxy->settled(); }, 60000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        screen->render(&frame);
        benchmark::DoNotOptimize(frame);
    }
}

template <typename Screen>
void measureKeystrokes(benchmark::State &state, const std::function<Screen *(QWidget *)> &make,
                const std::function<QLineEdit *(Screen *)> &box)
{
    static std::map<int, QWidget *> windows;
    static std::map<int, int> steps;
    const int n = int(state.range(0));
    QWidget *&w = windows[n];
    if (!w)
        w = windowWith(make);
    auto *screen = w->findChild<Screen *>();
    typeInto(state, screen, box(screen), steps[n]);
}

void BM_productsKeystroke(benchmark::State &state)
{
    const int n = int(state.range(0));
    measureKeystrokes<ProductsScreen>(
        state, [n](QWidget *w) { return new ProductsScreen(*shopOf(n).app, w); },
        [](ProductsScreen *s) { return s->search()->edit(); });
}

void BM_widgetListKeystroke(benchmark::State &state)
{
    const int n = int(state.range(0));
    measureKeystrokes<WidgetList>(
        state, [n](QWidget *w) { return new WidgetList(shopOf(n).app->catalog(), w); },
        [](WidgetList *s) { return s->box(); });
}

void BM_tillKeystroke(benchmark::State &state)
{
    const int n = int(state.range(0));
    measureKeystrokes<PosScreen>(
        state, [n](QWidget *w) { return new PosScreen(*shopOf(n).app, w); },
        [](PosScreen *s) { return s->search()->edit(); });
}

auto &perKeystroke(benchmark::internal::Benchmark *b, int repetitions)
{
    return *b->Iterations(1)
                ->Repetitions(repetitions)
                ->ReportAggregatesOnly(true)
                ->ComputeStatistics("max", [](const std::vector<double> &v) { return *std::max_element(v.begin(), v.end()); })
                ->Unit(benchmark::kMillisecond);
}

// Before: the list of card widgets. Each keystroke over 50,000 products takes minutes, so it is measured on
// smaller catalogues.
BENCHMARK(BM_widgetListKeystroke)->Apply([](auto *b) { perKeystroke(b, 14).Arg(1000)->Arg(5000); });
// After: the list view over the catalogue model.
BENCHMARK(BM_productsKeystroke)->Apply([](auto *b) { perKeystroke(b, 14).Arg(5000)->Arg(catalogSize); });
BENCHMARK(BM_tillKeystroke)->Apply([](auto *b) { perKeystroke(b, 14).Arg(catalogSize); });

// A scanned barcode, from the first key press on the window to its line in the till's cart: thirteen digits
// and Enter through the selling screen's key filter, the lookup, the add and the screen's refresh.
void BM_scanToCart(benchmark::State &state)
{
    const int n = int(state.range(0));
    static QWidget *w = windowWith([n](QWidget *w) {
        // The selling screen reads the scanner only while the shell shows it.
        auto *nav = new ui::ShellNav([](const QString &) { return true; }, [](const QString &) {}, w);
        nav->setCurrent(u"pos"_s);
        return new PosScreen(*shopOf(n).app, w);
    });
    auto *screen = w->findChild<PosScreen *>();
    QWindow *window = w->windowHandle();
    if (QWidget *f = QApplication::focusWidget())
        f->clearFocus();
    quint64 at = 1000000;
    int i = 0;
    for (auto _ : state) {
        // Twenty products in turn, so the cart stays the size of a real one.
        const QString code = u"628%1"_s.arg((i++ % 20) * 2477 % n, 10, 10, QLatin1Char('0'));
        const auto before = screen->state().cart().size();
        for (QChar c : code + u"\r"_s) {
            const int key = c == u'\r' ? int(Qt::Key_Return) : Qt::Key_0 + c.digitValue();
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
            press.setTimestamp(at += 8);
            QCoreApplication::sendEvent(window, &press);
        }
        benchmark::DoNotOptimize(before);
        if (screen->state().lastAdded() != u"p%1"_s.arg((i - 1) % 20 * 2477 % n)) {
            state.SkipWithError("the scan added nothing");
            break;
        }
    }
}
BENCHMARK(BM_scanToCart)->Arg(catalogSize)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    fonts::registerAppFonts();
    const Theme theme = buildTheme(Brightness::light);
    setCurrentTheme(theme);
    QApplication::setPalette(theme.palette);
    QApplication::setFont(theme.font);
    qapp.setStyleSheet(theme.styleSheet);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
