#pragma once
#include "core/layer_export.h"

#include <QObject>

// Whether the app is syncing now (the catalogue or the upload queue), and a way to start a sync without
// waiting for it. The section title bars show it; the app's services supply it.
class TARVO_CORE_EXPORT SyncStatus : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool syncing() const = 0;
    virtual void syncNow() = 0;

signals:
    // syncing() may have changed.
    void changed();
};
