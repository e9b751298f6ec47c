#include "features/settings/notifications_card.h"

#include "app/app_services.h"
#include "core/background.h"
#include "ui/theme.h"
#include "services/alerts_service.h"
#include "ui/alive.h"
#include "ui/icons.h"
#include "ui/section_title.h"
#include "ui/snack.h"
#include "ui/text.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QString t(const char *s)
{
    return QString::fromUtf8(s);
}

QString permissionRefused()
{
    return t("الإذن مرفوض من إعدادات الجهاز — فعّل إشعارات تارفو من إعدادات النظام");
}

QCheckBox *switchRow(QVBoxLayout *col, const QString &title, const QString &subtitle, bool on, const QString &name,
                     QWidget *parent)
{
    auto *box = new QCheckBox(title, parent);
    box->setObjectName(name);
    box->setChecked(on);
    col->addWidget(box);
    auto *sub = ui::label(subtitle, textRole::bodySmall, parent);
    ui::setMuted(sub);
    col->addWidget(sub);
    return box;
}

} // namespace

const QList<std::pair<QString, QString>> &NotificationsCard::alertTypes()
{
    static const QList<std::pair<QString, QString>> types = {
        {QStringLiteral("low_stock"), t("نقص أو نفاد المخزون")},
        {QStringLiteral("expiry"), t("أصناف قاربت صلاحيتها على الانتهاء")},
        {QStringLiteral("zatca_overdue"), t("فواتير متأخرة عن الهيئة")},
        {QStringLiteral("zatca_rejected"), t("فواتير مرفوضة من الهيئة")},
        {QStringLiteral("cert_expiry"), t("انتهاء شهادة الهيئة")},
        {QStringLiteral("unpaid_input_vat"), t("ضريبة مشتريات غير مدفوعة (12 شهر)")},
        {QStringLiteral("vat_due"), t("موعد الإقرار الضريبي")},
        {QStringLiteral("pending_upload"), t("فواتير بالجهاز ما انرفعت")},
    };
    return types;
}

NotificationsCard::NotificationsCard(AppServices &services, QWidget *parent) : TCard({}, parent), _services(services)
{
    setObjectName(QStringLiteral("notificationsCard"));
    rebuild();
}

void NotificationsCard::rebuild()
{
    AlertsService &alerts = _services.alerts();
    const bool enabled = alerts.enabled();
    auto *content = new QWidget(this);
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    col->addWidget(new SectionTitle({.title = t("الإشعارات"), .icon = icons::bell}, content));
    auto *on = switchRow(col, t("تفعيل الإشعارات المهمة"), t("حد أقصى 6 في اليوم — العاجلة فقط تتجاوز الحد"), enabled,
                         QStringLiteral("notificationsOn"), content);
    connect(on, &QCheckBox::toggled, this, [this](bool v) {
        background::spawn(QStringLiteral("notifications"), [this, v] { return _setEnabled(v); });
    });
    auto *quiet = switchRow(col, t("ساعات الهدوء"), t("بدون إشعارات من 11 مساءً إلى 7 صباحاً (إلا العاجلة)"), alerts.quiet(),
                            QStringLiteral("quietHours"), content);
    quiet->setEnabled(enabled);
    connect(quiet, &QCheckBox::toggled, this, [this](bool v) {
        background::spawn(QStringLiteral("quiet hours"), [this, v]() -> QCoro::Task<> { co_await _services.alerts().setQuiet(v); });
    });
    col->addWidget(ui::divider(content));
    col->addWidget(ui::label(t("أنواع التنبيهات"), textRole::titleSmall, content));
    for (const auto &[key, label] : alertTypes()) {
        auto *box = new QCheckBox(label, content);
        box->setObjectName(QStringLiteral("type_") + key);
        box->setChecked(!alerts.disabled().contains(key));
        box->setEnabled(enabled);
        connect(box, &QCheckBox::toggled, this, [this, type = key](bool v) {
            background::spawn(QStringLiteral("alert type"), [this, type, v]() -> QCoro::Task<> {
                co_await _services.alerts().toggleType(type, v);
            });
        });
        col->addWidget(box);
    }
    auto *note = ui::label(t("الإشعارات تطلع من التطبيق نفسه على جهازك — ما نستخدم أي خدمة إشعارات خارجية ولا نرسل بياناتك لأي طرف."),
                           textRole::bodySmall, content);
    ui::setMuted(note);
    col->addWidget(note);
    setChild(content);
}

QCoro::Task<> NotificationsCard::_setEnabled(bool on)
{
    auto alive = ui::alive(this);
    co_await _services.alerts().setEnabled(on);
    if (!on)
        co_return;
    const bool granted = co_await _services.alerts().requestPermission();
    if (!granted && alive)
        showSnack(this, permissionRefused(), true);
}
