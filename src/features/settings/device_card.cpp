#include "features/settings/device_card.h"

#include "app/app_services.h"
#include "core/background.h"
#include "core/clock.h"
#include "core/format.h"
#include "ui/theme.h"
#include "features/settings/setting_row.h"
#include "ui/shell_nav.h"
#include "services/catalog_service.h"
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

namespace {

QString t(const char *s)
{
    return QString::fromUtf8(s);
}

QString noInternet()
{
    return t("لا يوجد اتصال بالإنترنت");
}

QString stillPending(int count)
{
    return t("باقي ") + QString::number(count) + t(" فاتورة — تُرفع تلقائياً");
}

QString synced()
{
    return t("تمت المزامنة ✓");
}

QString noSyncNow()
{
    return t("ما أمكن بدء المزامنة الحين — حاول بعد لحظات");
}

} // namespace

DeviceCard::DeviceCard(AppServices &services, QWidget *parent) : TCard({}, parent), _services(services)
{
    setObjectName(QStringLiteral("deviceCard"));
    rebuild();
}

QString DeviceCard::lastInvoiceText(const std::optional<QString> &code, qint64 nextSeq)
{
    if (nextSeq <= 1)
        return t("—");
    return QStringLiteral("INV-") + code.value_or(QStringLiteral("?")) + QLatin1Char('-') +
           QStringLiteral("%1").arg(nextSeq - 1, 6, 10, QLatin1Char('0'));
}

void DeviceCard::rebuild()
{
    const bool online = _services.connectivity().online();
    const DeviceService &device = _services.device();
    const CatalogService &catalog = _services.catalog();
    const SalesService &sales = _services.sales();
    const int failed = sales.failedCount();

    auto *content = new QWidget(this);
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    auto *chip = new StatusChip({.label = online ? t("متصل") : t("بدون إنترنت"),
                                 .color = zatcaColor(online ? QStringLiteral("reported") : QStringLiteral("queued"))},
                                content);
    chip->setObjectName(QStringLiteral("onlineChip"));
    col->addWidget(new SectionTitle({.title = t("الجهاز والمزامنة"), .trailing = chip, .icon = icons::sync}, content));
    col->addSpacing(6);
    col->addWidget(settings::row(t("رمز الجهاز (في أرقام الفواتير)"), device.code().value_or(t("غير مسجّل بعد")), true,
                                 QStringLiteral("deviceCode"), content));
    col->addWidget(settings::row(t("آخر رقم فاتورة"), lastInvoiceText(device.code(), device.nextSeq()), true,
                                 QStringLiteral("lastInvoice"), content));
    col->addWidget(settings::row(t("آخر مزامنة"), catalog.lastSync() ? ago(*catalog.lastSync(), Clock::now()) : t("—"), false,
                                 QStringLiteral("lastSync"), content));
    col->addWidget(settings::row(t("المنتجات / العملاء بالجهاز"),
                                 QString::number(catalog.products().size()) + QStringLiteral(" / ") +
                                     QString::number(catalog.customers().size()),
                                 false, QStringLiteral("onDevice"), content));
    col->addWidget(settings::row(t("فواتير بانتظار الرفع"), QString::number(sales.pendingCount()), false,
                                 QStringLiteral("pendingCount"), content));
    if (failed >= 1)
        col->addWidget(settings::row(t("فواتير رفضها السيرفر"), QString::number(failed), false, QStringLiteral("failedCount"), content));
    if (const auto &error = _services.lastSyncError()) {
        auto *e = ui::label(*error, textRole::bodySmall, content);
        e->setObjectName(QStringLiteral("syncError"));
        e->setStyleSheet(QStringLiteral("color: %1;").arg(tone::red.name()));
        col->addWidget(e);
    }
    col->addSpacing(6);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    auto *sync = new BusyButton({.label = t("مزامنة الآن"),
                                 .onPressed = [this] { background::spawn(QStringLiteral("manual sync"), [this] { return _sync(); }); },
                                 .busy = _syncing,
                                 .icon = icons::sync,
                                 .expand = true},
                                content);
    sync->setObjectName(QStringLiteral("syncNow"));
    actions->addWidget(sync, 1);
    if (failed > 0 && canSection(this, QStringLiteral("orders"))) {
        auto *review = new QPushButton(t("مراجعة المرفوضة"), content);
        review->setObjectName(QStringLiteral("reviewFailed"));
        review->setProperty("variant", QStringLiteral("outlined"));
        connect(review, &QPushButton::clicked, this, [this] { ShellNav::go(this, QStringLiteral("orders")); });
        actions->addWidget(review);
    }
    col->addLayout(actions);
    col->addSpacing(4);
    auto *note = ui::label(t("البيع يشتغل بدون إنترنت: الفواتير تنحفظ بالجهاز وترتفع للسيرفر والهيئة تلقائياً أول ما يرجع الاتصال."),
                           textRole::bodySmall, content);
    ui::setMuted(note);
    col->addWidget(note);
    setChild(content);
}

QCoro::Task<> DeviceCard::_sync()
{
    auto alive = ui::alive(this);
    if (_syncing)
        co_return;
    if (!_services.connectivity().online()) {
        const bool reachable = co_await _services.connectivity().check();
        if (!alive)
            co_return;
        if (!reachable) {
            showSnack(this, noInternet(), true);
            co_return;
        }
    }
    _syncing = true;
    rebuild();
    const bool ran = co_await _services.syncNow(true);
    if (!alive)
        co_return;
    // Another sync was under way (the timer's, a return to the app): its outcome is the answer.
    const bool waited = !ran && _services.syncing();
    while (_services.syncing()) {
        co_await qCoro(&_services, &AppServices::changed);
        if (!alive)
            co_return;
    }
    _syncing = false;
    rebuild();
    // None could run (the business's documents still loading): no outcome to tell.
    if (!ran && !waited) {
        showSnack(this, noSyncNow(), true);
        co_return;
    }
    const int pending = _services.sales().pendingCount();
    if (const auto &error = _services.lastSyncError())
        showSnack(this, *error, true);
    else if (pending != 0)
        showSnack(this, stillPending(pending), false);
    else
        showSnack(this, synced(), false);
}
