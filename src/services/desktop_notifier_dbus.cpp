// Linux: the freedesktop notification service (org.freedesktop.Notifications) on the session bus.
#include "services/desktop_notifier.h"

#ifndef Q_OS_WIN
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QHash>
#include <QStringList>
#include <QVariantMap>
#include <QCoroDBusPendingCall>
#include <QCoroDBusPendingReply>

using namespace Qt::StringLiterals;

namespace {

const QString kService = u"org.freedesktop.Notifications"_s;
const QString kPath = u"/org/freedesktop/Notifications"_s;
const QString kInterface = u"org.freedesktop.Notifications"_s;
constexpr int kCallTimeoutMs = 5000;
// The server forgets ids of notifications it closed; so do we, beyond a bound, in case it never says so.
constexpr int kMaxRemembered = 500;

class DbusNotifier : public DesktopNotifier {
    Q_OBJECT
public:
    using DesktopNotifier::DesktopNotifier;

    QCoro::Task<bool> init(NotificationIdentity identity) override
    {
        _appName = identity.appName;
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            co_return false;
        // Asking for the server's information also starts an activatable service.
        const QDBusMessage probe = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                                  u"GetServerInformation"_s);
        const QDBusPendingCall call = bus.asyncCall(probe, kCallTimeoutMs);
        co_await call;
        if (call.isError())
            co_return false;
        if (!_connected) {
            bus.connect(kService, kPath, kInterface, u"ActionInvoked"_s, this,
                        SLOT(onActionInvoked(uint, QString)));
            bus.connect(kService, kPath, kInterface, u"NotificationClosed"_s, this,
                        SLOT(onClosed(uint, uint)));
            _connected = true;
        }
        co_return true;
    }

    QCoro::Task<bool> show(int id, QString title, QString body, QString payload) override
    {
        Q_UNUSED(id); // the server hands out its own ids; 0 asks for a new notification
        QDBusMessage msg = QDBusMessage::createMethodCall(kService, kPath, kInterface, u"Notify"_s);
        const QStringList actions{u"default"_s, u"فتح"_s};
        msg << _appName << uint(0) << QString() << title << body << actions << QVariantMap() << int(-1);
        QDBusPendingReply<uint> call = QDBusConnection::sessionBus().asyncCall(msg, kCallTimeoutMs);
        co_await call;
        if (call.isError())
            co_return false;
        if (_routes.size() >= kMaxRemembered)
            _routes.clear();
        _routes.insert(call.value(), payload);
        co_return true;
    }

private slots:
    void onActionInvoked(uint id, const QString &action)
    {
        Q_UNUSED(action); // "default" is a click on the body; our one button opens the same route
        const auto it = _routes.constFind(id);
        if (it != _routes.constEnd())
            emit activated(*it);
    }
    void onClosed(uint id, uint reason)
    {
        Q_UNUSED(reason);
        _routes.remove(id);
    }

private:
    QString _appName;
    bool _connected = false;
    QHash<uint, QString> _routes;
};

} // namespace

std::unique_ptr<DesktopNotifier> DesktopNotifier::create(QObject *parent)
{
    return std::make_unique<DbusNotifier>(parent);
}

#include "desktop_notifier_dbus.moc"
#endif
