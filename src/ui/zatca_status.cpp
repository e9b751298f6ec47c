#include "ui/zatca_status.h"

#include "ui/theme.h"

const QList<std::pair<QString, QString>> &zatcaStatusLabels()
{
    static const QList<std::pair<QString, QString>> table = {
        {QStringLiteral("pending"), QString::fromUtf8("بانتظار التوقيع")},
        {QStringLiteral("signed"), QString::fromUtf8("موقّعة — بانتظار الإرسال")},
        {QStringLiteral("reported"), QString::fromUtf8("مُبلّغة للهيئة")},
        {QStringLiteral("reported_warnings"), QString::fromUtf8("مُبلّغة (ملاحظات)")},
        {QStringLiteral("cleared"), QString::fromUtf8("معتمدة")},
        {QStringLiteral("cleared_warnings"), QString::fromUtf8("معتمدة (ملاحظات)")},
        {QStringLiteral("rejected"), QString::fromUtf8("مرفوضة")},
        {QStringLiteral("error"), QString::fromUtf8("تعذر الإرسال — يعاد تلقائياً")},
        {QStringLiteral("queued"), QString::fromUtf8("محفوظة بالجهاز — ترتفع عند الاتصال")},
        {QStringLiteral("failed"), QString::fromUtf8("فشل الرفع — راجعها")},
    };
    return table;
}

QString zatcaStatusLabel(const std::optional<QString> &status)
{
    if (!status)
        return QString::fromUtf8("—");
    for (const auto &[key, label] : zatcaStatusLabels())
        if (key == *status)
            return label;
    return *status;
}

QColor zatcaColor(const std::optional<QString> &status)
{
    const QString s = status.value_or(QString());
    if (s == QLatin1String("reported") || s == QLatin1String("cleared"))
        return tone::green;
    if (s == QLatin1String("reported_warnings") || s == QLatin1String("cleared_warnings"))
        return tone::teal;
    if (s == QLatin1String("rejected") || s == QLatin1String("failed"))
        return tone::red;
    if (s == QLatin1String("error") || s == QLatin1String("queued"))
        return tone::amber;
    return tone::blue;
}
