/*
 * Joins the change signals of the catalogue sync and the sales service into one, and asks both for
 * the busy state on each call instead of caching it.
 */
#include "app/app_sync_status.h"

#include "app/app_services.h"
#include "core/background.h"
#include "services/catalog_sync.h"
#include "services/sales_service.h"

#include <QPointer>

using namespace Qt::StringLiterals;

AppSyncStatus::AppSyncStatus(AppServices &services) : SyncStatus(&services), _services(services)
{
    // Both services must already exist here, so AppServices creates this object after them.
    connect(&services.catalogSync(), &CatalogSync::changed, this, &SyncStatus::changed);
    connect(&services.sales(), &SalesService::changed, this, &SyncStatus::changed);
}

bool AppSyncStatus::syncing() const
{
    return _services.catalogSync().syncing() || _services.sales().busy();
}

void AppSyncStatus::syncNow()
{
    background::spawn(u"sync"_s, &_services, [s = &_services] { return s->syncNow(); });
}
