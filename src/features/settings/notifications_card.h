#pragma once
#include "core/word_table.h"
#include "ui/card.h"

#include <QCoroTask>
#include <QString>

class AppServices;

// Which desktop notifications the till shows: on or off, quiet hours, and one choice per alert type.
class NotificationsCard : public ui::Card {
    Q_OBJECT
public:
    explicit NotificationsCard(AppServices &services, QWidget *parent = nullptr);
    void rebuild();

    // Alert type key and label, in the order listed.
    static constexpr LabelRow<QStringView> alertTypes[] = {
        {u"low_stock", u"نقص أو نفاد المخزون"},
        {u"expiry", u"أصناف قاربت صلاحيتها على الانتهاء"},
        {u"zatca_overdue", u"فواتير متأخرة عن الهيئة"},
        {u"zatca_rejected", u"فواتير مرفوضة من الهيئة"},
        {u"cert_expiry", u"انتهاء شهادة الهيئة"},
        {u"unpaid_input_vat", u"ضريبة مشتريات غير مدفوعة (12 شهر)"},
        {u"vat_due", u"موعد الإقرار الضريبي"},
        {u"pending_upload", u"فواتير بالجهاز ما انرفعت"},
    };

private:
    QCoro::Task<> _setEnabled(bool on);

    AppServices &_services;
};
