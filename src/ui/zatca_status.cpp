#include "ui/zatca_status.h"

#include "ui/theme.h"

using namespace Qt::StringLiterals;

namespace ui {

const QList<std::pair<QString, QString>> &zatcaStatusLabels()
{
    static const QList<std::pair<QString, QString>> table = {
        {u"pending"_s, u"بانتظار التوقيع"_s},
        {u"signed"_s, u"موقّعة — بانتظار الإرسال"_s},
        {u"reported"_s, u"مُبلّغة للهيئة"_s},
        {u"reported_warnings"_s, u"مُبلّغة (ملاحظات)"_s},
        {u"cleared"_s, u"معتمدة"_s},
        {u"cleared_warnings"_s, u"معتمدة (ملاحظات)"_s},
        {u"rejected"_s, u"مرفوضة"_s},
        {u"error"_s, u"تعذر الإرسال — يعاد تلقائياً"_s},
        {u"queued"_s, u"محفوظة بالجهاز — ترتفع عند الاتصال"_s},
        {u"failed"_s, u"فشل الرفع — راجعها"_s},
        {u"not_onboarded"_s, u"الفرع غير مربوط بالهيئة — اربطه من شاشة الفوترة الإلكترونية"_s},
    };
    return table;
}

QString zatcaStatusLabel(const std::optional<QString> &status)
{
    if (!status)
        return u"—"_s;
    for (const auto &[key, label] : zatcaStatusLabels())
        if (key == *status)
            return label;
    return *status;
}

QColor zatcaColor(const std::optional<QString> &status)
{
    const QString s = status.value_or(QString());
    if (s == u"reported"_s || s == u"cleared"_s)
        return tone::green;
    if (s == u"reported_warnings"_s || s == u"cleared_warnings"_s)
        return tone::teal;
    if (s == u"rejected"_s || s == u"failed"_s)
        return tone::red;
    if (s == u"error"_s || s == u"queued"_s)
        return tone::amber;
    return tone::blue;
}

} // namespace ui
