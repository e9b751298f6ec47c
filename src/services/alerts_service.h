#pragma once
// What needs the manager's attention: the server's alerts and the device's own about unsent sales, in
// one list by severity, with a desktop notification for each new one (quiet hours, a daily cap,
// per-type choices).
#include "core/layer_export.h"
#include "data/app_alert.h"
#include "services/desktop_notifier.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QCoroTask>
#include <functional>
#include <memory>
#include <optional>

class Api;
class LocalStore;

class TARVO_SERVICES_EXPORT AlertsService : public QObject {
    Q_OBJECT
public:
    // notifier: the desktop-notification facility; the platform's when none is given. Not owned by the
    // caller either way: the service keeps it.
    AlertsService(Api *api, LocalStore *store, QObject *parent = nullptr,
                  std::unique_ptr<DesktopNotifier> notifier = nullptr);
    ~AlertsService() override;

    // The device's own alerts about its unsent sales: unsynced (queued or failed) count, failed count and
    // the age in seconds of the oldest unsynced sale (none when every sale is synced).
    static QList<AppAlert> deviceAlerts(int unsynced, int failed, std::optional<qint64> oldestAgeSecs);
    // One alert per local document ("sales_…", "catalog_…", "device_…") that could not be read and was
    // set aside.
    static QList<AppAlert> unreadableAlerts(const QStringList &keys);
    // The alert while the stored catalogue could not all be read at load (until a whole sync brings it).
    static AppAlert unlistedCatalogueAlert();

    // Loads the preferences and sets up desktop notifications.
    QCoro::Task<> init();
    // Merges the device's own alerts with the server's (read only when online) and notifies new ones.
    QCoro::Task<> refresh(std::optional<QString> branchId, QList<AppAlert> own, bool online);

    // The merged list, limited to what the operator may see.
    QList<AppAlert> alerts() const;
    void setCanSee(std::function<bool(const std::optional<QString> &route)> canSee);

    bool enabled() const { return _enabled; }
    bool quiet() const { return _quiet; }
    bool asked() const { return _asked; }
    bool ready() const { return _ready; }
    const QSet<QString> &disabled() const { return _disabled; }
    // Alert key -> local time it was notified ("2026-3-7 9:5").
    const QHash<QString, QString> &sent() const { return _sent; }

    QCoro::Task<> setEnabled(bool on);
    QCoro::Task<> setQuiet(bool on);
    // on switches the type's notifications on, off switches them off.
    QCoro::Task<> toggleType(QString type, bool on);
    // Marks the first-run prompt as shown; there is nothing else to ask on this platform. False when the
    // answer could not be recorded.
    QCoro::Task<bool> requestPermission();

signals:
    void changed();
    // A notification was clicked: the alert's route, for the shell to open.
    void openRoute(QString route);

private:
    QCoro::Task<> _notifyNew();
    // False when the preferences could not be written.
    QCoro::Task<bool> _savePrefs();
    void _trimSent();

    Api *_api;
    LocalStore *_store;
    std::unique_ptr<DesktopNotifier> _plugin;
    QList<AppAlert> _allAlerts;
    std::function<bool(const std::optional<QString> &)> _canSee;
    bool _ready = false;
    bool _asked = false;
    bool _enabled = true;
    QSet<QString> _disabled;
    bool _quiet = true;
    QHash<QString, QString> _sent;
};
