/*
 * Shows the notification settings and passes each change to the alerts service. rebuild() reads
 * the service and fills the boxes, then connects them, so a box reports only later changes. Each
 * toggle spawns a task of its own on the service; turning notifications on goes through
 * _setEnabled(), which also asks the system for permission.
 */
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

using namespace Qt::StringLiterals;

namespace {

QString permissionRefused()
{
    return u"الإذن مرفوض من إعدادات الجهاز — فعّل إشعارات تارفو من إعدادات النظام"_s;
}

// The box gets its state before it is returned, so the caller's connection to toggled isn't
// triggered by the initial value and nothing is written back to the service.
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

NotificationsCard::NotificationsCard(AppServices &services, QWidget *parent) : ui::Card({}, parent), _services(services)
{
    setObjectName(u"notificationsCard"_s);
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
    col->addWidget(new ui::SectionTitle({.title = u"الإشعارات"_s, .icon = icons::bell}, content));
    auto *on = switchRow(col, u"تفعيل الإشعارات المهمة"_s, u"حد أقصى 6 في اليوم — العاجلة فقط تتجاوز الحد"_s, enabled,
                         u"notificationsOn"_s, content);
    connect(on, &QCheckBox::toggled, this, [this](bool v) {
        background::spawn(u"notifications"_s, this, [this, v] { return _setEnabled(v); });
    });
    auto *quiet = switchRow(col, u"ساعات الهدوء"_s, u"بدون إشعارات من 11 مساءً إلى 7 صباحاً (إلا العاجلة)"_s, alerts.quiet(),
                            u"quietHours"_s, content);
    // Quiet hours mean nothing while notifications are off. The box is greyed out but still shows
    // the stored choice; the alert types below are treated the same way.
    quiet->setEnabled(enabled);
    connect(quiet, &QCheckBox::toggled, this, [this](bool v) {
        background::spawn(u"quiet hours"_s, this, [this, v]() -> QCoro::Task<> { co_await _services.alerts().setQuiet(v); });
    });
    col->addWidget(ui::divider(content));
    col->addWidget(ui::label(u"أنواع التنبيهات"_s, textRole::titleSmall, content));
    for (const auto &[key, label] : alertTypes) {
        // An owned copy of the key, since the handler runs long after the loop. The same key names
        // the box and tells the service which type to switch.
        const QString type = key.toString();
        auto *box = new QCheckBox(label.toString(), content);
        box->setObjectName(u"type_"_s + type);
        // The service lists the types that are switched off, so a box is checked when its key is
        // missing from that list: with an empty list they are all checked.
        box->setChecked(!alerts.disabled().contains(type));
        box->setEnabled(enabled);
        connect(box, &QCheckBox::toggled, this, [this, type](bool v) {
            background::spawn(u"alert type"_s, this, [this, type, v]() -> QCoro::Task<> {
                co_await _services.alerts().toggleType(type, v);
            });
        });
        col->addWidget(box);
    }
    auto *note = ui::label(u"الإشعارات تطلع من التطبيق نفسه على جهازك — ما نستخدم أي خدمة إشعارات خارجية ولا نرسل بياناتك لأي طرف."_s,
                           textRole::bodySmall, content);
    ui::setMuted(note);
    col->addWidget(note);
    setChild(content);
}

// The choice is stored first and permission is asked for afterwards, only when turning on. A
// refusal doesn't undo the stored choice: the user is told to allow notifications in the system
// settings.
QCoro::Task<> NotificationsCard::_setEnabled(bool on)
{
    auto alive = ui::alive(this);
    co_await _services.alerts().setEnabled(on);
    if (!on)
        co_return;
    const bool granted = co_await _services.alerts().requestPermission();
    // The permission prompt can outlast the card, so the message is shown only if the card is
    // still there.
    if (!granted && alive)
        showSnack(this, permissionRefused(), true);
}
