/*
 * Shows the device's registration, last invoice number, stored data and upload state, and runs a
 * manual sync. rebuild() makes the content anew from the services, with _syncing deciding whether
 * the sync button looks busy. _sync() sets that flag, rebuilds, starts a sync or waits for one
 * already under way, then clears the flag, rebuilds again and tells the outcome in a snack. The
 * card may be destroyed during a wait, so it is checked after each one.
 */
#include "features/settings/device_card.h"

#include "app/app_services.h"
#include "core/background.h"
#include "core/clock.h"
#include "core/format.h"
#include "ui/theme.h"
#include "features/settings/setting_row.h"
#include "ui/shell_nav.h"
#include "services/catalog_sync.h"
#include "services/customer_directory.h"
#include "services/product_catalog.h"
#include "services/connectivity_service.h"
#include "services/device_service.h"
#include "services/sales_service.h"
#include "ui/alive.h"
#include "ui/busy_button.h"
#include "ui/icons.h"
#include "ui/section_title.h"
#include "ui/snack.h"
#include "ui/status_chip.h"
#include "ui/text.h"
#include "ui/zatca_status.h"

#include <QHBoxLayout>
#include <QCoroSignal>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QString noInternet()
{
    return u"لا يوجد اتصال بالإنترنت"_s;
}

QString stillPending(int count)
{
    return u"باقي "_s + QString::number(count) + u" فاتورة — تُرفع تلقائياً"_s;
}

QString synced()
{
    return u"تمت المزامنة ✓"_s;
}

QString noSyncNow()
{
    return u"ما أمكن بدء المزامنة الحين — حاول بعد لحظات"_s;
}

} // namespace

DeviceCard::DeviceCard(AppServices &services, QWidget *parent) : ui::Card({}, parent), _services(services)
{
    setObjectName(u"deviceCard"_s);
    rebuild();
}

// nextSeq is the number the next invoice will get, so the last one taken is one less: code "A"
// with nextSeq 43 gives "INV-A-000042". At 1 or below none was taken yet. Six digits is a minimum
// width, so 1234567 is written in full, and a device without a code gets "?" in its place.
QString DeviceCard::lastInvoiceText(const std::optional<QString> &code, qint64 nextSeq)
{
    if (nextSeq <= 1)
        return u"—"_s;
    return u"INV-"_s + code.value_or(u"?"_s) + QLatin1Char('-') +
           u"%1"_s.arg(nextSeq - 1, 6, 10, QLatin1Char('0'));
}

void DeviceCard::rebuild()
{
    const bool online = _services.connectivity().online();
    const DeviceService &device = _services.device();
    const SalesService &sales = _services.sales();
    const int failed = sales.failedCount();

    auto *content = new QWidget(this);
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    // The chip borrows its colours from the invoice statuses: online looks like "reported",
    // offline like "queued".
    auto *chip = new ui::StatusChip({.label = online ? u"متصل"_s : u"بدون إنترنت"_s,
                                 .color = ui::zatcaColor(online ? u"reported"_s : u"queued"_s)},
                                content);
    chip->setObjectName(u"onlineChip"_s);
    col->addWidget(new ui::SectionTitle({.title = u"الجهاز والمزامنة"_s, .trailing = chip, .icon = icons::sync}, content));
    col->addSpacing(6);
    col->addWidget(settings::row(u"رمز الجهاز (في أرقام الفواتير)"_s, device.code().value_or(u"غير مسجّل بعد"_s), true,
                                 u"deviceCode"_s, content));
    col->addWidget(settings::row(u"آخر رقم فاتورة"_s, lastInvoiceText(device.code(), device.nextSeq()), true,
                                 u"lastInvoice"_s, content));
    // The age is worked out at build time and stays as it is until the next rebuild(); "—" stands
    // for a device that has no sync time.
    col->addWidget(settings::row(u"آخر مزامنة"_s, _services.catalogSync().lastSync() ? ago(*_services.catalogSync().lastSync(), Clock::now()) : u"—"_s, false,
                                 u"lastSync"_s, content));
    col->addWidget(settings::row(u"المنتجات / العملاء بالجهاز"_s,
                                 QString::number(_services.catalog().products().size()) + u" / "_s +
                                     QString::number(_services.customers().customers().size()),
                                 false, u"onDevice"_s, content));
    col->addWidget(settings::row(u"فواتير بانتظار الرفع"_s, QString::number(sales.pendingCount()), false,
                                 u"pendingCount"_s, content));
    if (failed >= 1)
        col->addWidget(settings::row(u"فواتير رفضها السيرفر"_s, QString::number(failed), false, u"failedCount"_s, content));
    if (const auto &error = _services.lastSyncError()) {
        auto *e = ui::label(*error, textRole::bodySmall, content);
        e->setObjectName(u"syncError"_s);
        e->setStyleSheet(u"color: %1;"_s.arg(tone::red.name()));
        col->addWidget(e);
    }
    col->addSpacing(6);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    // The button is created anew by each rebuild(), so its busy look comes from _syncing alone,
    // and a change of the flag shows only after another rebuild().
    auto *sync = new ui::BusyButton({.label = u"مزامنة الآن"_s,
                                 .onPressed = [this] { background::spawn(u"manual sync"_s, this, [this] { return _sync(); }); },
                                 .busy = _syncing,
                                 .icon = icons::sync,
                                 .expand = true},
                                content);
    sync->setObjectName(u"syncNow"_s);
    actions->addWidget(sync, 1);
    // The way to the rejected invoices is offered only if there are some and the orders section is
    // open to this user; otherwise the count above stands alone.
    if (failed > 0 && ui::canSection(this, u"orders"_s)) {
        auto *review = new QPushButton(u"مراجعة المرفوضة"_s, content);
        review->setObjectName(u"reviewFailed"_s);
        review->setProperty("variant", u"outlined"_s);
        connect(review, &QPushButton::clicked, this, [this] { ui::ShellNav::go(this, u"orders"_s); });
        actions->addWidget(review);
    }
    col->addLayout(actions);
    col->addSpacing(4);
    auto *note = ui::label(u"البيع يشتغل بدون إنترنت: الفواتير تنحفظ بالجهاز وترتفع للسيرفر والهيئة تلقائياً أول ما يرجع الاتصال."_s,
                           textRole::bodySmall, content);
    ui::setMuted(note);
    col->addWidget(note);
    setChild(content);
}

// A sync that is already running counts as an answer to the click: the method waits for it to end
// and reports its result instead of failing.
QCoro::Task<> DeviceCard::_sync()
{
    auto alive = ui::alive(this);
    if (_syncing)
        co_return;
    // The stored state may be out of date, so an offline device is probed once more before the
    // user is told there is no internet.
    if (!_services.connectivity().online()) {
        const bool reachable = co_await _services.connectivity().check();
        if (!alive)
            co_return;
        if (!reachable) {
            showSnack(this, noInternet(), true);
            co_return;
        }
    }
    // The flag goes up before the rebuild, so the new button is built busy while the sync runs.
    _syncing = true;
    rebuild();
    // False has two meanings, told apart right below: another sync holds the place, or none could
    // start.
    const bool ran = co_await _services.syncNow(true);
    if (!alive)
        co_return;
    // Another sync was under way (the timer's, a return to the app): its outcome is the answer.
    const bool waited = !ran && _services.syncing();
    // The signal only says that something changed, so the condition is tested again after each
    // one. Nothing suspends between the test and the wait, so the end of the sync can't slip by
    // unnoticed in between.
    while (_services.syncing()) {
        co_await qCoro(&_services, &AppServices::changed);
        if (!alive)
            co_return;
    }
    // Cleared first, so the rebuild gives an idle button along with the new counts and times.
    _syncing = false;
    rebuild();
    // None could run (the business's documents still loading): no outcome to tell.
    if (!ran && !waited) {
        showSnack(this, noSyncNow(), true);
        co_return;
    }
    // The worst news wins: a sync error hides the count of waiting invoices, and "synced" is said
    // only with no error and nothing pending. With no error and 3 pending, the message names the 3
    // and is not styled as a failure.
    const int pending = _services.sales().pendingCount();
    if (const auto &error = _services.lastSyncError())
        showSnack(this, *error, true);
    else if (pending != 0)
        showSnack(this, stillPending(pending), false);
    else
        showSnack(this, synced(), false);
}
