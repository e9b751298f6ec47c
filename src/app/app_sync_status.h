#pragma once
#include "core/sync_status.h"

class AppServices;

// The app's sync as the title bars see it: busy while the catalogue syncs or the upload queue is flushed;
// a press starts AppServices::syncNow without waiting.
class AppSyncStatus final : public SyncStatus {
public:
    explicit AppSyncStatus(AppServices &services);

    bool syncing() const override;
    void syncNow() override;

private:
    AppServices &_services;
};
