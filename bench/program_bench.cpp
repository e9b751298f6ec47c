// The whole program at a shop's and at a supermarket's size: the root widget as the program starts it, with
// the home shell and every screen it builds, signed in against the development back office, at 1,000 and
// 50,000 products, with no sale queued (online) and with 10,000 queued (offline). Everything is measured
// through the window: key events in the till's search box until its grid has been repainted, the longest
// gap of a 1 ms heartbeat on the UI thread while a sale, a sync, a catalogue load or a print runs, resident
// memory, and the first paint of a fresh process against a bare Qt window's in the same run, each timed from
// before the process is started until it says it has painted.
#include "app/app_services.h"
#include "app/checkout.h"
#include "bench_support.h"
#include "core/api.h"
#include "core/background.h"
#include "core/pin_hash.h"
#include "core/secure_box.h"
#include "core/sales_ledger_db.h"
#include "core/store.h"
#include "features/auth/pin_screen.h"
#include "features/pos/pos_screen.h"
#include "features/pos/product_grid.h"
#include "features/shell/home_shell.h"
#include "features/shell/sections.h"
#include "main.h"
#include "printing/fonts.h"
#include "printing/printer_service.h"
#include "printing/receipt_doc.h"
#include "printing/system_font_config.h"
#include "root/tarvo_app.h"
#include "services/business_profile.h"
#include "services/catalog_sync.h"
#include "services/product_catalog.h"
#include "services/connectivity_service.h"
#include "services/device_service.h"
#include "services/offline_pins.h"
#include "services/sales_service.h"
#include "services/session_service.h"
#include "support/memory_secret_backend.h"
#include "support/run_task.h"
#include "ui/catalog_list_model.h"
#include "ui/labeled_field.h"
#include "ui/modal_dialog.h"
#include "ui/product_filter_proxy.h"
#include "ui/shell_nav.h"
#include "ui/theme.h"

#include <QApplication>
#include <QCoroFuture>
#include <QJsonDocument>
#include <QProcess>
#include <QTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWindow>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>

using namespace Qt::StringLiterals;

namespace {

using namespace bench_support;
using testing_support::runTask;

double ms(Steady::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double maxOf(const std::vector<double> &v)
{
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

// Runs the event loop for a while, so that what a step left queued is done before the next one.
void idle(int forMs)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < forMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The program signed in and unlocked, every section's screen made, the till shown.
class Program {
public:
    Program(int products, int queued) : _queued(queued)
    {
        QFile ca(_server.line.value("ca").toString());
        if (!ca.open(QIODevice::ReadOnly))
            throw std::runtime_error("no CA file");
        AppServicesOptions o;
        o.dataDir = _data.path();
        o.apiBase = u"https://127.0.0.1:%1/api/db"_s.arg(_server.line.value("port").toInt());
        o.extraCa = QSslCertificate::fromData(ca.readAll());
        o.secrets = std::make_unique<MemorySecretBackend>();
        o.notifier = std::make_unique<NoNotifications>();
        _app = runTask(AppServices::create(std::move(o)));
        _window.resize(1366, 820);
        _root = new TarvoApp(*_app, &_window);
        _root->resize(_window.size());
        _window.show();
        QApplication::setActiveWindow(&_window);

        const QJsonObject demo = _server.line.value("demo").toObject();
        _pin = demo.value("pin").toString();
        if (!runTask(_app->session().login(demo.value("email").toString(), demo.value("password").toString())))
            throw std::runtime_error("sign-in failed");
        unlock();
        addProducts(_app->api(), products);
        if (!runTask(_app->catalogSync().sync(_app->branchId(), true), 600000))
            throw std::runtime_error("sync failed");
        printReceiptsTo(_app->printer(), _printer);
        if (queued > 0)
            queueOffline(queued);
        openEverySection();
    }

    AppServices &app() { return *_app; }
    Printer &printer() { return _printer; }
    bool online() const { return _queued == 0; }
    HomeShell *shell() const { return _root->findChild<HomeShell *>(); }
    PosScreen *pos() const { return qobject_cast<PosScreen *>(shell()->screen(u"pos"_s)); }

    // Until the till's grid shows the catalogue as it is and nothing is left queued.
    void settle()
    {
        PosScreen *till = pos();
        waitFor([&] {
            return !_app->syncing() && !_app->catalogSync().listing() && till->grid()->model() && _gridModel()->current() &&
                   till->shownProducts()->settled();
        });
        idle(50);
    }

    CheckoutInput cart(int round) const
    {
        CheckoutInput in;
        const ProductList &products = _app->catalog().products();
        for (int i = 0; i < 2; ++i) {
            const Product &p = products[(round * 2 + i) * 7919 % products.size()];
            CartLine l;
            l.productId = p.id;
            l.name = p.displayName;
            l.base = p.unit();
            l.unit = l.base;
            l.qty = 1;
            in.lines.append(l);
        }
        in.paymentMethod = PaymentMethod::cash;
        in.orderType = OrderType::takeaway;
        in.branchId = _app->branchId();
        return in;
    }

private:
    void unlock()
    {
        if (!runTask(_app->session().unlock(_pin), 120000))
            throw std::runtime_error("unlock failed");
        waitFor([&] { return _app->ready() && shell(); });
        waitFor([&] { return _app->device().registered() && _app->catalogSync().lastSync() && !_app->syncing(); });
        dismissPrompts();
    }
    void dismissPrompts()
    {
        for (int i = 0; i < 20; ++i) {
            idle(100);
            ui::dismissAllDialogs();
        }
    }
    // A queue of sales that did not upload: the rows a day offline leaves in the tenant's ledger database,
    // read as an unlock reads them, with the back office out of reach.
    void queueOffline(int count)
    {
        const Sale one = runTask(Checkout(*_app).run(cart(0))).sale.value();
        const QString tenant = *_app->catalogSync().tenantId();
        _server.stop();
        runTask(_app->connectivity().check());
        // Written a batch at a time: a till makes its sales one by one and never holds a day's maps at once,
        // and all of them parsed here would leave their freed memory with the process being measured.
        SalesLedgerDb ledger(_app->store(), tenant);
        constexpr int kBatch = 100;
        for (int from = 0; from < count; from += kBatch) {
            QList<QJsonObject> batch;
            for (int i = from; i < std::min(count, from + kBatch); ++i) {
                QJsonObject m = one.toJson();
                m.insert("id", u"queued-%1"_s.arg(i));
                m.insert("status", saleStatusName(SaleStatus::queued));
                batch.append(m);
            }
            if (!runTask(ledger.put(std::move(batch)), 120000))
                throw std::runtime_error("the queue was not stored");
        }
        runTask(_app->sales().load(tenant), 120000);
        if (_app->sales().pendingCount() < count)
            throw std::runtime_error("the queue did not load");
    }
    void openEverySection()
    {
        HomeShell *s = shell();
        for (const Section *section : visibleSections(_app->session().activeOperator())) {
            ui::ShellNav::go(s, section->id);
            dismissPrompts();
        }
        ui::ShellNav::go(s, u"pos"_s);
        idle(200);
        settle();
    }
    const ui::CatalogListModel *_gridModel() const { return ui::CatalogListModel::of(_app->catalog()); }

    int _queued;
    Server _server;
    Printer _printer;
    QTemporaryDir _data;
    std::unique_ptr<AppServices> _app;
    QWidget _window;
    TarvoApp *_root = nullptr;
    QString _pin;
};

std::unique_ptr<Program> current;
std::pair<int, int> currentSize{-1, -1};

Program &programOf(int products, int queued)
{
    if (currentSize != std::pair{products, queued}) {
        current.reset();
        current = std::make_unique<Program>(products, queued);
        currentSize = {products, queued};
    }
    return *current;
}

// A key press and release in the till's search box, as the platform delivers them to the window.
void typeKey(QWindow *window, int key, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(window, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(window, &release);
}

// Typing a code and taking it back, key by key: from the key press until the grid has been repainted with
// the matches of the new text.
void BM_tillKeystroke(benchmark::State &state, int products, int queued)
{
    Program &p = programOf(products, queued);
    PosScreen *till = p.pos();
    QLineEdit *box = till->search()->edit();
    box->setFocus();
    box->clear();
    p.settle();
    QWindow *window = till->window()->windowHandle();
    std::vector<double> times;
    const QString code = u"4213"_s;
    for (auto _ : state) {
        for (int round = 0; round < 4; ++round) {
            for (int i = 0; i < 2 * int(code.size()); ++i) {
                const bool typing = i < code.size();
                const auto start = Steady::now();
                if (typing)
                    typeKey(window, Qt::Key_0 + code[i].digitValue(), QString(code[i]));
                else
                    typeKey(window, Qt::Key_Backspace, QString());
                waitFor([&] { return till->shownProducts()->settled(); }, 60000);
                // The repaint the new rows asked for is a posted request: it is painted when it is handled.
                QCoreApplication::sendPostedEvents();
                QCoreApplication::processEvents();
                times.push_back(ms(Steady::now() - start));
                idle(30);
            }
        }
    }
    state.counters["median_ms"] = median(times);
    state.counters["max_ms"] = maxOf(times);
}

// One sale through the sale's road (number, ledger, stock, upload when online, receipt): the longest stall.
void BM_oneSale(benchmark::State &state, int products, int queued)
{
    Program &p = programOf(products, queued);
    std::vector<double> stalls;
    int round = 1;
    for (auto _ : state) {
        const std::size_t jobs = p.printer().done.size();
        Heartbeat beat;
        const Checkout::Result r = runTask(Checkout(p.app()).run(p.cart(round++)));
        if (!r.sale)
            state.SkipWithError("the sale was not made");
        waitFor([&] { return p.printer().done.size() > jobs; });
        p.settle();
        stalls.push_back(beat.longestMs());
    }
    state.counters["stall_ms"] = maxOf(stalls);
}

// Cash, exact: the checkout to the receipt's last byte, against the printer's own time for the receipt at
// 250 mm/s (8 dots a millimetre); online with no sale queued, offline with sales queued.
void BM_checkoutToLastByte(benchmark::State &state, int products, int queued)
{
    Program &p = programOf(products, queued);
    std::vector<double> ratios;
    int round = 100;
    for (auto _ : state) {
        const std::size_t jobs = p.printer().done.size();
        const auto start = Steady::now();
        const Checkout::Result r = runTask(Checkout(p.app()).run(p.cart(round++)));
        if (!r.sale)
            state.SkipWithError("the sale was not made");
        waitFor([&] { return p.printer().done.size() > jobs; });
        const double printMs = p.printer().rows.back() / 8.0 / 250.0 * 1000.0;
        ratios.push_back(ms(p.printer().done.back() - start) / printMs * 100.0);
        p.settle();
    }
    state.counters["median_pct"] = median(ratios);
    state.counters["max_pct"] = maxOf(ratios);
}

void BM_fullSync(benchmark::State &state, int products, int queued)
{
    Program &p = programOf(products, queued);
    double worst = 0;
    for (auto _ : state) {
        Heartbeat beat;
        if (!runTask(p.app().catalogSync().sync(p.app().branchId(), true), 600000))
            state.SkipWithError("sync failed");
        p.settle();
        worst = std::max(worst, beat.longestMs());
    }
    state.counters["stall_ms"] = worst;
}

// Three products changed on the server, then the delta sync that brings them.
void BM_delta(benchmark::State &state, int products, int queued)
{
    Program &p = programOf(products, queued);
    const ProductList shelf = p.app().catalog().products();
    double worst = 0;
    int round = 0;
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i)
            runTask(p.app().api().update(u"products"_s, QJsonObject{{"base_price", 10 + round + i}},
                                         {{u"id"_s, u"eq."_s + shelf[(i * 997 + round) % shelf.size()].id}}));
        ++round;
        Heartbeat beat;
        if (!runTask(p.app().catalogSync().sync(p.app().branchId()), 120000))
            state.SkipWithError("sync failed");
        p.settle();
        worst = std::max(worst, beat.longestMs());
    }
    state.counters["stall_ms"] = worst;
}

// The catalogue read again from the device, as an unlock reads it, with every screen following it.
void BM_catalogLoad(benchmark::State &state, int products, int queued)
{
    Program &p = programOf(products, queued);
    double worst = 0;
    for (auto _ : state) {
        Heartbeat beat;
        runTask(p.app().catalogSync().load(*p.app().catalogSync().tenantId()), 120000);
        p.settle();
        worst = std::max(worst, beat.longestMs());
    }
    state.counters["stall_ms"] = worst;
}

void BM_receiptPrint(benchmark::State &state, int products, int queued)
{
    Program &p = programOf(products, queued);
    const Sale sale = p.app().sales().sales().first();
    double worst = 0;
    for (auto _ : state) {
        const std::size_t jobs = p.printer().done.size();
        Heartbeat beat;
        if (!runTask(p.app().printer().printReceipt(ReceiptDoc::fromSale(sale), p.app().business().seller())))
            state.SkipWithError("receipt did not print");
        waitFor([&] { return p.printer().done.size() > jobs; });
        worst = std::max(worst, beat.longestMs());
    }
    state.counters["stall_ms"] = worst;
}

// Resident memory idle on the till right after the unlock (the first measure of its size): signed in, synced,
// the queue read, every screen made.
void BM_idleAfterUnlock(benchmark::State &state, int products, int queued)
{
    programOf(products, queued);
    for (auto _ : state) {
        idle(2000);
        state.counters["idle_rss_mb"] = residentMb();
        state.counters["idle_heap_mb"] = heapInUseMb();
    }
}

// Resident memory idle on the till once every other measure of its size has run (the catalogue read again
// twice among them), then after 100 sales, each with its printed receipt.
void BM_memory(benchmark::State &state, int products, int queued)
{
    Program &p = programOf(products, queued);
    for (auto _ : state) {
        idle(2000);
        state.counters["idle_rss_mb"] = residentMb();
        state.counters["idle_heap_mb"] = heapInUseMb();
        for (int i = 0; i < 100; ++i) {
            const std::size_t jobs = p.printer().done.size();
            const Checkout::Result r = runTask(Checkout(p.app()).run(p.cart(1000 + i)));
            if (!r.sale)
                state.SkipWithError("the sale was not made");
            waitFor([&] { return p.printer().done.size() > jobs; });
        }
        p.settle();
        idle(2000);
        state.counters["after_rss_mb"] = residentMb();
        state.counters["after_heap_mb"] = heapInUseMb();
    }
}

// What a fresh process prints once its first window has been painted.
constexpr char kPaintedMarker[] = "painted";

// A data folder and a keyring of a device that was signed in, with a PIN that unlocked it once: a start
// with them opens on the PIN screen. The keyring is kept as a file for the fresh process to read.
void storeLockedSession(const QString &dir)
{
    auto backend = std::make_unique<MemorySecretBackend>();
    MemorySecretBackend *secrets = backend.get();
    SecureBox box(std::move(backend));
    const QString salt = u"bench-device-salt-0123456789"_s;
    secrets->values.insert(u"device_token"_s, u"bench-device-token-0123456789"_s);
    secrets->values.insert(u"device_salt"_s, salt);
    const QDateTime expires = QDateTime::currentDateTimeUtc().addDays(1);
    secrets->values.insert(u"session"_s, QString::fromUtf8(QJsonDocument(QJsonObject{
        {"access_token", "a"}, {"refresh_token", "r"}, {"expires_at", expires.toString(Qt::ISODate)}}).toJson(QJsonDocument::Compact)));
    OfflinePins pins(&box);
    pins.setDeviceSalt(salt);
    runTask(pins.remember(hashPin(u"1234"_s), Operator::fromJson({{"role", "cashier"}, {"emp_id", "e1"}}), u"t1"_s));
    const std::unique_ptr<LocalStore> store = LocalStore::openAt(dir);
    if (!runTask(store->write(u"account"_s, QJsonObject{{"tenant_id", "t1"}, {"name", u"مقهى"_s}})))
        throw std::runtime_error("the account was not stored");
    QJsonObject keyring;
    for (auto it = secrets->values.cbegin(); it != secrets->values.cend(); ++it)
        keyring.insert(it.key(), it.value());
    QFile f(dir + u"/keyring.json"_s);
    if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(keyring).toJson()) < 0)
        throw std::runtime_error("the keyring was not stored");
}

// Prints the marker once a widget's first paint has reached the window, and ends the loop. It watches from
// the application: the root's own filter there starts what the start left for the first frame (the account
// refresh) from the same paint, and the marker, installed after it and so asked first, goes ahead of that.
class FirstPaintMarker : public QObject {
public:
    explicit FirstPaintMarker(QWidget *w) : _w(w) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        // Posted, so it runs once this paint is done, and ahead of what the root posts from it.
        if (e->type() == QEvent::Paint && watched == _w && !std::exchange(_seen, true))
            QMetaObject::invokeMethod(
                this,
                [] {
                    std::printf("%s\n", kPaintedMarker);
                    std::fflush(stdout);
                    QCoreApplication::quit();
                },
                Qt::QueuedConnection);
        return false;
    }

private:
    QWidget *_w;
    bool _seen = false;
};

// A fresh process until its first window has been painted, when it prints the marker: a bare Qt window, or
// the program's root started as the program starts it, on the data folder of a locked session. Both start
// inside the running loop, as the program does: the application's font reaches the windows made before it
// only once the loop runs.
int firstPaint(bool program, const QString &dir)
{
    // As the program's main starts.
    if (program)
        fonts::startReadingSystemFontConfig();
    int argc = 1;
    char name[] = "program_bench";
    char *argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1366, 820);
    std::unique_ptr<FirstPaintMarker> painted;
    const auto show = [&](QWidget *page) {
        painted = std::make_unique<FirstPaintMarker>(page);
        window.show();
    };
    const auto startProgram = [&]() -> QCoro::Task<> {
        auto secrets = std::make_unique<MemorySecretBackend>();
        QFile f(dir + u"/keyring.json"_s);
        if (!f.open(QIODevice::ReadOnly)) {
            QCoreApplication::exit(1);
            co_return;
        }
        const QJsonObject keyring = QJsonDocument::fromJson(f.readAll()).object();
        for (auto it = keyring.begin(); it != keyring.end(); ++it)
            secrets->values.insert(it.key(), it.value().toString());
        AppServicesOptions o;
        o.dataDir = dir;
        o.apiBase = u"https://127.0.0.1:9/api/db"_s;
        o.secrets = std::move(secrets);
        o.notifier = std::make_unique<NoNotifications>();
        // The program's own start: the services, the root while the faces register, its first page once
        // they are in, and the mark.
        TarvoApp *root = co_await tarvo::start(&window, std::move(o));
        if (root->shownStage() != SessionStage::locked || !qobject_cast<PinScreen *>(root->page())) {
            QCoreApplication::exit(2);
            co_return;
        }
        root->resize(window.size());
        show(root->page());
    };
    QTimer::singleShot(0, [&] {
        if (program)
            background::spawn(u"first paint"_s, startProgram);
        else
            show(&window);
    });
    return app.exec();
}

// From before a fresh process is started until it says it has painted.
double firstPaintMs(const char *mode, const QString &dir)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer t;
    t.start();
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(mode), dir});
    QByteArray out;
    while (!out.contains(kPaintedMarker)) {
        if (!child.waitForReadyRead(120000))
            throw std::runtime_error("the first-paint run did not paint");
        out += child.readAllStandardOutput();
    }
    const double elapsed = double(t.nsecsElapsed()) / 1e6;
    child.waitForFinished(120000);
    return elapsed;
}

void BM_coldStart(benchmark::State &state)
{
    QTemporaryDir data;
    storeLockedSession(data.path());
    std::vector<double> bare, program;
    // Twenty-one of each, taken in turns: a fresh process's start varies by tens of milliseconds from one
    // run to the next here, and five of each gave ratios from 1.1 to 1.8 on a quiet machine.
    for (auto _ : state)
        for (int i = 0; i < 21; ++i) {
            bare.push_back(firstPaintMs("--first-paint-bare", data.path()));
            program.push_back(firstPaintMs("--first-paint-program", data.path()));
        }
    state.counters["bare_ms"] = median(bare);
    state.counters["program_ms"] = median(program);
    state.counters["ratio"] = median(program) / std::max(1.0, median(bare));
}

void registerAll()
{
    benchmark::RegisterBenchmark("BM_coldStart", BM_coldStart)->Iterations(1)->Unit(benchmark::kMillisecond);
    for (int products : {1000, 50000})
        for (int queued : {0, 10000}) {
            const auto name = [&](const char *what) {
                return QStringLiteral("%1/products:%2/queued:%3").arg(QLatin1String(what)).arg(products).arg(queued).toStdString();
            };
            const auto add = [&](const char *what, void (*fn)(benchmark::State &, int, int), int iterations) {
                benchmark::RegisterBenchmark(name(what).c_str(), [=](benchmark::State &s) { fn(s, products, queued); })
                    ->Iterations(iterations)
                    ->Unit(benchmark::kMillisecond);
            };
            add("BM_idleAfterUnlock", BM_idleAfterUnlock, 1);
            add("BM_tillKeystroke", BM_tillKeystroke, 1);
            add("BM_oneSale", BM_oneSale, 5);
            add("BM_receiptPrint", BM_receiptPrint, 3);
            add("BM_catalogLoad", BM_catalogLoad, 2);
            add("BM_checkoutToLastByte", BM_checkoutToLastByte, 10);
            if (queued == 0) {
                add("BM_fullSync", BM_fullSync, 2);
                add("BM_delta", BM_delta, 3);
            }
            add("BM_memory", BM_memory, 1);
        }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 3 && QByteArray(argv[1]) == "--first-paint-bare")
        return firstPaint(false, QString::fromLocal8Bit(argv[2]));
    if (argc == 3 && QByteArray(argv[1]) == "--first-paint-program")
        return firstPaint(true, QString::fromLocal8Bit(argv[2]));
    QApplication qapp(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    fonts::registerAppFonts();
    benchmark::Initialize(&argc, argv);
    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    current.reset();
    benchmark::Shutdown();
    return 0;
}
