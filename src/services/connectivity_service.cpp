/*
 * Funnels each reachability result, whether from the listener given to the Api or from check(),
 * through _report(), which starts the probe timer on a loss and stops it on the return.
 */
#include "services/connectivity_service.h"

#include "core/api.h"
#include "core/background.h"

#include <QTimer>

using namespace Qt::StringLiterals;

ConnectivityService::ConnectivityService(Api *api, QObject *parent) : QObject(parent), _api(api)
{
    _api->setReachability([this](bool reachable) { _report(reachable); });
}

ConnectivityService::~ConnectivityService()
{
    if (_api)
        _api->setReachability({});
}

QCoro::Task<bool> ConnectivityService::check()
{
    // The ping can outlast this object, so the guard is tested before _report() touches any
    // member; the caller still gets the result.
    QPointer<ConnectivityService> self(this);
    const bool ok = co_await _api->ping();
    if (self)
        _report(ok);
    co_return ok;
}

void ConnectivityService::_report(bool reachable)
{
    // A repeated result ends here, so a failed probe neither restarts the timer nor emits again.
    if (reachable == _online)
        return;
    _online = reachable;
    if (reachable) {
        _stopProbe();
        emit backOnline();
    } else {
        _startProbe();
    }
    emit changed();
}

void ConnectivityService::_startProbe()
{
    _stopProbe();
    _probeTimer = new QTimer(this);
    _probeTimer->setInterval(probeInterval);
    connect(_probeTimer, &QTimer::timeout, this, [this] {
        background::spawn(u"reachability probe"_s, this, [this] { return check(); });
    });
    _probeTimer->start();
}

void ConnectivityService::_stopProbe()
{
    if (!_probeTimer)
        return;
    // Deleted later: this may run inside the timer's own tick.
    _probeTimer->stop();
    _probeTimer->deleteLater();
    _probeTimer = nullptr;
}
