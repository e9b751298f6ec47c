#include "features/accounting/income_view.h"

#include "core/api.h"
#include "core/format.h"
#include "ui/theme.h"
#include "ui/t_card.h"
#include "ui/text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

IncomeView::IncomeView(AppServices &services, Period period, QWidget *parent)
    : ReportView(services, QStringLiteral("inc"), QStringLiteral("income_statement"), std::move(period), parent)
{
    start();
}

QWidget *IncomeView::page(const QJsonObject &m)
{
    const auto u = [](const char *s) { return QString::fromUtf8(s); };
    const auto d = [&m](const char *k) { return toD(m.value(QLatin1String(k))); };
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(12, 12, 12, 24);
    col->setSpacing(10);
    if (m.value(QStringLiteral("_offline")).toBool())
        col->addWidget(offlineNote(content));

    auto *card = new QWidget;
    auto *rows = new QVBoxLayout(card);
    rows->setContentsMargins(0, 0, 0, 0);
    const auto row = [&](const QString &label, double value, bool bold, std::optional<QColor> color, const char *name) {
        auto *line = new QWidget(card);
        auto *h = new QHBoxLayout(line);
        h->setContentsMargins(0, 4, 0, 4);
        auto *l = new QLabel(label, line);
        l->setStyleSheet(bold ? QStringLiteral("font-size: 16px; font-weight: 900;") : QStringLiteral("font-size: 14px;"));
        h->addWidget(l, 1);
        auto *v = new QLabel(money(value, true), line);
        v->setObjectName(QString::fromLatin1(name));
        v->setStyleSheet(QStringLiteral("font-weight: 900; font-size: %1px;%2")
                             .arg(bold ? 17 : 14)
                             .arg(color ? QStringLiteral(" color: %1;").arg(color->name()) : QString()));
        h->addWidget(v);
        rows->addWidget(line);
        return l;
    };
    row(u("إجمالي الإيرادات (صافي بدون الضريبة)"), d("revenue"), true, tone::green, "revenue");
    row(u("تكلفة البضاعة المباعة"), 0.0 - d("cogs"), false, tone::red, "cogs");
    rows->addWidget(ui::divider(card));
    row(u("مجمل الربح"), d("gross_profit"), true, std::nullopt, "grossProfit");
    row(u("المصروفات التشغيلية"), 0.0 - d("expenses"), false, tone::amber, "expenses");
    rows->addWidget(ui::divider(card));
    const double net = d("net_profit");
    auto *netLabel = row(net >= 0 ? u("صافي الربح") : u("صافي الخسارة"), net, true, net >= 0 ? tone::green : tone::red,
                         "netProfit");
    netLabel->setObjectName(QStringLiteral("netLabel"));
    col->addWidget(new TCard({.child = card}, content));
    auto *note = ui::label(u("من القيود التلقائية: المبيعات والمرتجعات وتكلفة الأصناف المتتبعة والمشتريات والمصروفات، بالإضافة للسندات اليدوية من الموقع."),
                           textRole::bodySmall, content);
    col->addWidget(note);
    col->addStretch(1);
    return content;
}
