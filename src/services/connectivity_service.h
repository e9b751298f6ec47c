#pragma once
#include "core/layer_export.h"

#include <QObject>
#include <QPointer>
#include <QCoroTask>
#include <chrono>

class Api;
class QTimer;

// Whether the server answered the last call, fed by every call of Api. While it did not, the server is
// probed every 20 s; the change back to reachable raises backOnline().
class TARVO_SERVICES_EXPORT ConnectivityService : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds probeInterval{20};

    // Installs itself as the Api's reachability listener.
    explicit ConnectivityService(Api *api, QObject *parent = nullptr);
    ~ConnectivityService() override;

    bool online() const { return _online; }
    bool probing() const { return _probeTimer != nullptr; }
    // Probes the server now, reports the result and returns it.
    QCoro::Task<bool> check();

signals:
    void changed();
    // Only on the change from unreachable to reachable.
    void backOnline();

private:
    void _report(bool reachable);
    void _startProbe();
    void _stopProbe();

    QPointer<Api> _api;
    bool _online = true;
    QTimer *_probeTimer = nullptr;
};
