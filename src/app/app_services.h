#pragma once
#include "core/layer_export.h"

#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QDateTime>
#include <QCoroTask>
#include <chrono>
#include <memory>
#include <optional>

class Api;
class LocalStore;
class SecureBox;
class SecretBackend;
class SessionService;
class ConnectivityService;
class DeviceService;
class ProductCatalog;
class CustomerDirectory;
class BusinessProfile;
class CatalogSync;
class SalesService;
class AlertsService;
class ShiftService;
class PrinterService;
class DesktopNotifier;
class SyncStatus;

// The application's lifecycle as the root screen reports it.
enum class Lifecycle { resumed, inactive, paused, hidden };

// What a test or another host changes about where the services live; the program takes the defaults.
struct AppServicesOptions {
    QString dataDir;                        // empty: the per-user data folder
    QString apiBase;                        // empty: the build's server address
    QList<QSslCertificate> extraCa;         // trusted besides the system's (the build's when apiBase is empty)
    std::unique_ptr<SecretBackend> secrets; // empty: the platform's protected store
    std::unique_ptr<DesktopNotifier> notifier; // empty: the platform's desktop notifications
};

// The root object of the running app: owns every service for the whole process, follows the session,
// runs the periodic work and the sync, and answers which branch the device works for.
class TARVO_SERVICES_EXPORT AppServices : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds syncEvery{180};
    static constexpr std::chrono::seconds alertsEvery{600};
    static constexpr std::chrono::seconds operatorEvery{60};
    static constexpr std::chrono::seconds syncAfterAway{30};
    // How long a start waits for its first frame before it starts the work left until then.
    static constexpr std::chrono::seconds firstFrameWait{2};

    // Throws std::logic_error when the server address is not https.
    static QCoro::Task<std::unique_ptr<AppServices>> create(AppServicesOptions options = {});
    ~AppServices() override;

    Api &api() const { return *_api; }
    LocalStore &store() const { return *_store; }
    SessionService &session() const { return *_session; }
    ConnectivityService &connectivity() const { return *_connectivity; }
    DeviceService &device() const { return *_device; }
    ProductCatalog &catalog() const { return *_catalog; }
    CustomerDirectory &customers() const { return *_customers; }
    BusinessProfile &business() const { return *_business; }
    // Loads the three above from the device and keeps them current with the server.
    CatalogSync &catalogSync() const { return *_catalogSync; }
    SalesService &sales() const { return *_sales; }
    AlertsService &alerts() const { return *_alerts; }
    ShiftService &shift() const { return *_shift; }
    PrinterService &printer() const { return *_printer; }
    // What the section title bars show of the sync and start it with.
    SyncStatus &syncStatus() const { return *_syncStatus; }

    const std::optional<QString> &tenantId() const { return _tenantId; }
    bool ready() const { return _ready; }
    bool syncing() const { return _syncing; }
    const std::optional<QString> &lastSyncError() const { return _lastSyncError; }
    bool timersRunning() const { return _syncTimer != nullptr; }

    // One sync at a time. True when this call ran a sync; false when it returned at once (another sync
    // running, the session not unlocked, or the tenant not loaded yet). Never throws.
    QCoro::Task<bool> syncNow(bool full = false, bool registerDevice = false);
    QCoro::Task<> refreshAlerts();
    // The signed-in tenant's documents that did not parse and were set aside since the start.
    QStringList unreadableDocuments() const;

    std::optional<QString> branchId() const;
    bool needsBranchChoice() const;
    QCoro::Task<> chooseBranch(QString branchId);

    void onLifecycle(Lifecycle state);
    // The window's first page has been painted: the work left until then starts.
    void firstFrameShown();

signals:
    void changed();

private:
    AppServices(std::unique_ptr<LocalStore> store, std::unique_ptr<Api> api, std::unique_ptr<SecureBox> box,
                std::unique_ptr<DesktopNotifier> notifier);
    void _wire();
    QCoro::Task<> _onSession();
    QCoro::Task<> _loadTenant(QString tenantId);
    // Closes the tenant's databases, for a sign-out that removes their files.
    QCoro::Task<> _closeTenantData();
    QCoro::Task<> _sync(bool full, bool registerDevice);
    // The catalogue's sync, with the sales' stock lines marked before its fetch, so the stock it brings
    // counts them.
    QCoro::Task<bool> _syncCatalog(std::optional<QString> branch, bool full = false);
    std::optional<QString> _registrationBranch() const;
    void _startTimers();
    void _stopTimers();

    std::unique_ptr<LocalStore> _store;
    std::unique_ptr<SecureBox> _box;
    Api *_api;
    SessionService *_session;
    ConnectivityService *_connectivity;
    DeviceService *_device;
    ProductCatalog *_catalog;
    CustomerDirectory *_customers;
    BusinessProfile *_business;
    CatalogSync *_catalogSync;
    SalesService *_sales;
    AlertsService *_alerts;
    ShiftService *_shift;
    PrinterService *_printer;
    SyncStatus *_syncStatus;

    std::optional<QString> _tenantId;
    bool _ready = false;
    std::optional<QString> _lastSyncError;
    std::unique_ptr<QTimer> _syncTimer;
    std::unique_ptr<QTimer> _alertsTimer;
    std::unique_ptr<QTimer> _operatorTimer;
    std::optional<QDateTime> _pausedAt;
    bool _syncing = false;
};

// Hands the one AppServices to every screen. Screens listen to the services they show; they never own one.
class Services {
public:
    static void provide(AppServices *services);
    // The services provided; throws std::logic_error when none are.
    static AppServices &read();
};
