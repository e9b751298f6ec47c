#pragma once
// Desktop notifications behind one interface: the freedesktop notification service over D-Bus on Linux,
// toasts on Windows. A click on a notification comes back as activated(payload).
#include "core/layer_export.h"

#include <QObject>
#include <QString>
#include <QCoroTask>
#include <memory>

struct NotificationIdentity {
    QString appName;        // shown as the sender
    QString appUserModelId; // the Windows application identity
    QString guid;           // the Windows notification activator
};

class TARVO_SERVICES_EXPORT DesktopNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The platform's notifier.
    static std::unique_ptr<DesktopNotifier> create(QObject *parent = nullptr);

    // True when notifications can be shown in this run.
    virtual QCoro::Task<bool> init(NotificationIdentity identity) = 0;
    // True when the notification was handed to the system. payload comes back with activated().
    virtual QCoro::Task<bool> show(int id, QString title, QString body, QString payload) = 0;

signals:
    void activated(QString payload);
};
