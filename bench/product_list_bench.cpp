// The product lists over a large catalogue: one keystroke in a search box, from the text change to the
// repainted list, and a scanned barcode to its line in the till's cart.
#include "app/app_services.h"
#include "core/fonts.h"
#include "core/store.h"
#include "core/theme.h"
#include "features/products/products_screen.h"
#include "services/catalog_service.h"
#include "services/desktop_notifier.h"
#include "support/memory_secret_backend.h"
#include "support/run_task.h"
#include "ui/labeled_field.h"

#include <QApplication>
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

    Shop()
    {
        AppServicesOptions o;
        o.dataDir = data.path();
        o.apiBase = u"https://127.0.0.1:9/api/db"_s;
        o.secrets = std::make_unique<MemorySecretBackend>();
        o.notifier = std::make_unique<NoNotifications>();
        app = testing_support::runTask(AppServices::create(std::move(o)));
        testing_support::runTask(app->store().write(u"catalog_t"_s, catalogDoc(catalogSize)));
        testing_support::runTask(app->catalog().load(u"t"_s));
        if (app->catalog().products().size() != catalogSize)
            throw std::runtime_error("catalogue not loaded");
    }
};

Shop *shop = nullptr;

// What the search box holds after each key of typing a name and deleting it again.
const QStringList keystrokes = {u"i"_s,      u"it"_s,   u"ite"_s, u"item"_s, u"item "_s, u"item 1"_s, u"item 12"_s,
                                u"item 1"_s, u"item "_s, u"item"_s, u"ite"_s,  u"it"_s,    u"i"_s,      u""_s};

// One keystroke per run, timed from the text change until the list has been laid out and painted.
void typeInto(benchmark::State &state, QWidget *screen, QLineEdit *box, int &step)
{
    for (auto _ : state) {
        box->setText(keystrokes[step++ % keystrokes.size()]);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(screen->grab());
    }
}

void BM_productsKeystroke(benchmark::State &state)
{
    static QWidget *window = [] {
        auto *w = new QWidget;
        w->resize(1366, 820);
        auto *screen = new ProductsScreen(*shop->app, w);
        screen->resize(w->size());
        w->show();
        QCoreApplication::processEvents();
        return w;
    }();
    auto *screen = window->findChild<ProductsScreen *>();
    static int step = 0;
    typeInto(state, screen, screen->search()->edit(), step);
}
BENCHMARK(BM_productsKeystroke)
    ->Iterations(1)
    ->Repetitions(14)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("max", [](const std::vector<double> &v) { return *std::max_element(v.begin(), v.end()); })
    ->Unit(benchmark::kMillisecond);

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
    Shop s;
    shop = &s;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
