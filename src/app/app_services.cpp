#include "app/app_services.h"

#include "app/app_sync_status.h"
#include "core/api.h"
#include "core/background.h"
#include "core/clock.h"
#include "core/heap.h"
#include "core/secure_box.h"
#include "core/store.h"
#include "printing/printer_service.h"
#include "printing/receipt_logo.h"
#include "services/alerts_service.h"
#include "services/business_profile.h"
#include "services/catalog_sync.h"
#include "services/customer_directory.h"
#include "services/product_catalog.h"
#include "services/connectivity_service.h"
#include "services/desktop_notifier.h"
#include "services/device_service.h"
#include "services/sales_service.h"
#include "services/session_service.h"
#include "services/shift_service.h"

#include <QPointer>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {
AppServices *g_services = nullptr;
}

QCoro::Task<std::unique_ptr<AppServices>> AppServices::create(AppServicesOptions o)
{
    heap::configure();
    // Plain statements, no co_await inside a conditional expression: GCC 12 destroys such a result twice.
    std::unique_ptr<LocalStore> store;
    if (o.dataDir.isEmpty())
        store = co_await LocalStore::open();
    else
        store = LocalStore::openAt(o.dataDir);
    std::unique_ptr<Api> api;
    if (o.apiBase.isEmpty()) {
        api = Api::fromBuild();
    } else {
        api = std::make_unique<Api>(o.apiBase, o.extraCa);
        ReceiptLogo::setExtraCa(o.extraCa);
    }
    auto box = std::make_unique<SecureBox>(o.secrets ? std::move(o.secrets) : makeKeychainBackend());
    std::unique_ptr<AppServices> s(new AppServices(std::move(store), std::move(api), std::move(box), std::move(o.notifier)));
    s->_printer->load();
    co_await s->_alerts->init();
    s->_wire();
    // The account of a restored session is refreshed once the first frame is up (a host without a window
    // waits a moment for nothing).
    co_await s->_session->boot(SessionService::Refresh::later);
    QTimer::singleShot(firstFrameWait, s.get(), [session = s->_session] { session->startAccountRefresh(); });
    co_return s;
}

AppServices::AppServices(std::unique_ptr<LocalStore> store, std::unique_ptr<Api> api, std::unique_ptr<SecureBox> box,
                         std::unique_ptr<DesktopNotifier> notifier)
    : _store(std::move(store)), _box(std::move(box))
{
    _api = api.release();
    _api->setParent(this);
    _session = new SessionService(_api, _box.get(), _store.get(), this);
    _connectivity = new ConnectivityService(_api, this);
    _device = new DeviceService(_api, _store.get(), this);
    _catalog = new ProductCatalog(this);
    _customers = new CustomerDirectory(this);
    _business = new BusinessProfile(_api, this);
    _catalogSync = new CatalogSync(_api, _store.get(), _catalog, _customers, _business, this);
    _sales = new SalesService(_api, _store.get(), this);
    _alerts = new AlertsService(_api, _store.get(), this, std::move(notifier));
    _shift = new ShiftService(_api, _store.get(), this);
    _printer = new PrinterService(*_store, this);
    _syncStatus = new AppSyncStatus(*this);
    ReceiptLogo::setStore(_store.get());
    // The stock the device's sales take lives with the sales; the catalogue shows it.
    connect(_sales, &SalesService::stockChanged, _catalog, &ProductCatalog::setUncountedStock);
    connect(_catalog, &ProductCatalog::stockFetched, _sales, [this](const QDateTime &t) { _sales->releaseStock(t); });
}

AppServices::~AppServices()
{
    if (g_services == this)
        g_services = nullptr;
    ReceiptLogo::setStore(nullptr);
    _stopTimers();
    // The services go first, newest first: they hold plain pointers to the client, the store and the
    // protected store.
    const QObjectList kids = children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
        delete *it;
}

void AppServices::firstFrameShown()
{
    _session->startAccountRefresh();
}

void AppServices::_wire()
{
    connect(_session, &SessionService::changed, this, [this] {
        QPointer<AppServices> self(this);
        background::spawn(u"session"_s, self, [self] { return self->_onSession(); });
    });
    connect(_connectivity, &ConnectivityService::backOnline, this, [this] {
        background::spawn(u"sync"_s, this, [this] { return syncNow(); });
    });
    _session->setDataCloser([this] { return _closeTenantData(); });
    _sales->setShiftIdOf([this]() -> std::optional<QString> { return _shift->current() ? std::optional<QString>(_shift->current()->id()) : std::nullopt; });
    // Stored products that could not be read while the catalogue was listing are told at once.
    connect(_catalogSync, &CatalogSync::listed, this, [this] {
        if (_catalogSync->unlisted() && _ready)
            background::spawn(u"alerts"_s, this, [this] { return refreshAlerts(); });
    });
    connect(_business, &BusinessProfile::logoWanted, this, [](std::optional<QString> url) { ReceiptLogo::warm(url); });
    connect(_sales, &SalesService::changed, this, [] { heap::trimWhenQuiet(); });
}

QCoro::Task<> AppServices::_onSession()
{
    QPointer<AppServices> self(this);
    if (_session->stage() == SessionStage::unlocked) {
        const std::optional<QString> tenant = _session->account() ? _session->account()->tenantId() : std::nullopt;
        if (tenant && tenant != _tenantId) {
            co_await _loadTenant(*tenant);
            if (!self)
                co_return;
        }
        // The session may have locked while the documents loaded; that notification stopped the timers.
        if (_session->stage() == SessionStage::unlocked) {
            _startTimers();
            background::spawn(u"sync"_s, self, [self] { return self->syncNow(false, true); });
        }
    } else {
        _stopTimers();
        if (_session->stage() == SessionStage::signedOut) {
            _tenantId.reset();
            _ready = false;
        }
    }
    emit changed();
}

QCoro::Task<> AppServices::_loadTenant(QString tenantId)
{
    QPointer<AppServices> self(this);
    // Set first, so a second notification for the same tenant does not load it again.
    _tenantId = tenantId;
    _ready = false;
    co_await _device->load(tenantId);
    if (!self)
        co_return;
    // The catalogue and the ledger are read and parsed on workers at the same time; the shell is up
    // meanwhile and shows them as they arrive.
    QCoro::Task<> catalog = _catalogSync->load(tenantId);
    QCoro::Task<> sales = _sales->load(tenantId);
    co_await catalog;
    co_await sales;
    if (!self)
        co_return;
    // The stored catalogue may count sales whose stock lines are still kept (the till stopped after it
    // was written): its cursor says which.
    _sales->releaseStock(_catalogSync->serverTime(), true);
    co_await _shift->load(tenantId);
    if (!self || _tenantId != tenantId)
        co_return;
    _ready = true;
    emit changed();
    // A document that could not be read is told at once, not at the next round.
    if (!unreadableDocuments().isEmpty() || _catalogSync->unlisted())
        co_await refreshAlerts();
}

QCoro::Task<> AppServices::_closeTenantData()
{
    QPointer<AppServices> self(this);
    co_await _catalogSync->close();
    if (self)
        co_await _sales->close();
}

QStringList AppServices::unreadableDocuments() const
{
    QStringList keys;
    if (!_tenantId)
        return keys;
    for (const QString &prefix : {u"sales_"_s, u"catalog_"_s, u"device_"_s})
        if (_store->wasSetAside(prefix + *_tenantId))
            keys.append(prefix + *_tenantId);
    return keys;
}

void AppServices::_startTimers()
{
    auto every = [this](std::chrono::seconds period, auto step) {
        auto t = std::make_unique<QTimer>();
        t->setInterval(period);
        connect(t.get(), &QTimer::timeout, this, step);
        t->start();
        return t;
    };
    const QPointer<AppServices> self(this);
    _syncTimer = every(syncEvery, [self] {
        background::spawn(u"sync"_s, self, [self] { return self->syncNow(); });
    });
    _alertsTimer = every(alertsEvery, [self] {
        background::spawn(u"alerts"_s, self, [self] { return self->refreshAlerts(); });
    });
    _operatorTimer = every(operatorEvery, [self] {
        background::spawn(u"operator"_s, self, [self] { return self->_session->refreshOperator(); });
        if (self && self->_connectivity->online())
            background::spawn(u"shift"_s, self, [self] { return self->_shift->refresh(); });
    });
}

void AppServices::_stopTimers()
{
    _syncTimer.reset();
    _alertsTimer.reset();
    _operatorTimer.reset();
}

QCoro::Task<bool> AppServices::syncNow(bool full, bool registerDevice)
{
    if (_syncing || _session->stage() != SessionStage::unlocked || !_ready)
        co_return false;
    QPointer<AppServices> self(this);
    _syncing = true;
    _lastSyncError.reset();
    emit changed();
    try {
        co_await _sync(full, registerDevice);
    } catch (...) {
        if (self)
            _lastSyncError = friendlyError(std::current_exception());
    }
    if (!self)
        co_return true;
    _syncing = false;
    emit changed();
    co_return true;
}

// The steps of one sync. A failed catalogue fetch keeps its text and the steps after it still run: the
// device's own alerts, the branch and the e-invoice states need no fresh catalogue. Any other failure
// ends the sync there.
QCoro::Task<> AppServices::_sync(bool full, bool registerDevice)
{
    QPointer<AppServices> self(this);
    if (!_device->registered() || registerDevice) {
        const ActionResult registered = co_await _device->registerDevice(_registrationBranch());
        if (!self)
            co_return;
        _lastSyncError = registered ? std::nullopt : std::optional<QString>(registered.text());
    }
    co_await _sales->flush();
    if (!self)
        co_return;
    background::spawn(u"shift"_s, self, [self] { return self->_shift->refresh(); });
    // The catalogue gives false, keeping its text, when its sync failed. A catalogue sync already running
    // (a branch choice) also gives false; that is no failure of this sync.
    const bool catalogBusy = _catalogSync->syncing();
    const bool catalogSynced = co_await _syncCatalog(branchId(), full);
    if (!self)
        co_return;
    if (!catalogSynced && !catalogBusy && _catalogSync->lastError())
        _lastSyncError = _catalogSync->lastError();
    const bool operatorHasBranch = _session->activeOperator() && _session->activeOperator()->branchId;
    if (_device->registered() && !_device->branchId() && !operatorHasBranch && _business->branches().size() == 1) {
        co_await _device->setBranch(_business->branches().first().id);
        if (!self)
            co_return;
    }
    background::spawn(u"e-invoice statuses"_s, self, [self] { return self->_sales->refreshZatcaStatuses(); });
    co_await refreshAlerts();
}

QCoro::Task<> AppServices::refreshAlerts()
{
    const std::optional<qint64> ageMs = _sales->oldestPendingAge();
    QList<AppAlert> own = AlertsService::deviceAlerts(_sales->pendingCount(), _sales->failedCount(),
                                                      ageMs ? std::optional<qint64>(*ageMs / 1000) : std::nullopt);
    own.append(AlertsService::unreadableAlerts(unreadableDocuments()));
    if (_catalogSync->unlisted())
        own.append(AlertsService::unlistedCatalogueAlert());
    co_await _alerts->refresh(branchId(), own, _connectivity->online());
}

std::optional<QString> AppServices::branchId() const
{
    if (_session->activeOperator() && _session->activeOperator()->branchId)
        return _session->activeOperator()->branchId;
    if (_device->branchId())
        return _device->branchId();
    if (!_business->branches().isEmpty())
        return _business->branches().first().id;
    return std::nullopt;
}

// The branch a registration names: one the business itself gave (the operator's, or the device's bound
// one), or none, which leaves the server's binding as it is. The catalogue's first branch is only a
// default for reading: sent here it would bind the device to a branch nobody chose, and right after a
// sign-in to another business it may still be the previous business's.
std::optional<QString> AppServices::_registrationBranch() const
{
    if (_session->activeOperator() && _session->activeOperator()->branchId)
        return _session->activeOperator()->branchId;
    return _device->branchId();
}

bool AppServices::needsBranchChoice() const
{
    const bool operatorHasBranch = _session->activeOperator() && _session->activeOperator()->branchId;
    return !operatorHasBranch && !_device->branchId() && _business->branches().size() >= 2;
}

QCoro::Task<> AppServices::chooseBranch(QString id)
{
    QPointer<AppServices> self(this);
    co_await _device->setBranch(id);
    if (!self)
        co_return;
    co_await _device->registerDevice(id);
    if (!self)
        co_return;
    co_await _syncCatalog(id);
    if (self)
        emit changed();
}

QCoro::Task<bool> AppServices::_syncCatalog(std::optional<QString> branch, bool full)
{
    QPointer<AppServices> self(this);
    // Only a fetch that starts after a sale's upload brings stock that counts it. A fetch already
    // running may have started before it: the marks wait for the next one.
    if (_catalogSync->syncing())
        co_return co_await _catalogSync->sync(std::move(branch), full);
    co_await _sales->markStockFetch(_catalogSync->serverTime());
    if (!self)
        co_return false;
    co_return co_await _catalogSync->sync(std::move(branch), full);
}

void AppServices::onLifecycle(Lifecycle state)
{
    switch (state) {
    case Lifecycle::paused:
    case Lifecycle::hidden:
        if (!_pausedAt)
            _pausedAt = Clock::now();
        return;
    case Lifecycle::resumed: {
        const auto away = _pausedAt ? std::chrono::milliseconds(_pausedAt->msecsTo(Clock::now())) : std::chrono::milliseconds(0);
        _pausedAt.reset();
        _session->onResume(away);
        const QPointer<AppServices> self(this);
        background::spawn(u"operator"_s, self, [self] { return self->_session->refreshOperator(); });
        if (away > syncAfterAway)
            background::spawn(u"sync"_s, self, [self] { return self->syncNow(); });
        return;
    }
    case Lifecycle::inactive:
        return;
    }
}

void Services::provide(AppServices *services)
{
    g_services = services;
}

AppServices &Services::read()
{
    if (!g_services)
        throw std::logic_error("no AppServices above this screen");
    return *g_services;
}
