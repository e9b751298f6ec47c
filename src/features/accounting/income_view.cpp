/*
 * Lays the income statement out as a column of label and amount rows inside one card, from revenue
 * down to net profit. The base class loads the answer and calls page with it; the profits are read
 * from the answer and not worked out from the rows above them.
 */
#include "features/accounting/income_view.h"

#include "core/api.h"
#include "core/format.h"
#include "ui/theme.h"
#include "ui/card.h"
#include "ui/text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

IncomeView::IncomeView(AppServices &services, Period period, QWidget *parent)
    : ReportView(services, u"inc"_s, u"income_statement"_s, std::move(period), parent)
{
    // Started here rather than in the base constructor, because page is virtual and belongs to
    // this class, which is not yet built while the base constructor runs.
    start();
}

QWidget *IncomeView::page(const QJsonObject &m)
{
    const auto d = [&m](const char *k) { return numberOf(m.value(QLatin1String(k))); };
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(12, 12, 12, 24);
    col->setSpacing(10);
    // The mark is set by the report cache on a stored copy, never on a fresh answer.
    if (m.value(u"_offline"_s).toBool())
        col->addWidget(offlineNote(content));

    auto *card = new QWidget;
    auto *rows = new QVBoxLayout(card);
    rows->setContentsMargins(0, 0, 0, 0);
    // Adds one line to the card and returns its label, so that a caller can name it; the amount is
    // named at once. Without a colour the amount keeps the default text colour.
    const auto row = [&](const QString &label, double value, bool bold, std::optional<QColor> color, const char *name) {
        auto *line = new QWidget(card);
        auto *h = new QHBoxLayout(line);
        h->setContentsMargins(0, 4, 0, 4);
        auto *l = new QLabel(label, line);
        l->setStyleSheet(bold ? u"font-size: 16px; font-weight: 900;"_s : u"font-size: 14px;"_s);
        h->addWidget(l, 1);
        auto *v = new QLabel(money(value, true), line);
        v->setObjectName(QString::fromLatin1(name));
        v->setStyleSheet(u"font-weight: 900; font-size: %1px;%2"_s
                             .arg(bold ? 17 : 14)
                             .arg(color ? u" color: %1;"_s.arg(color->name()) : QString()));
        h->addWidget(v);
        rows->addWidget(line);
        return l;
    };
    row(u"إجمالي الإيرادات (صافي بدون الضريبة)"_s, d("revenue"), true, tone::green, "revenue");
    // Costs arrive as positive figures and are shown as deductions: 250 becomes -250. Subtracting
    // from 0.0 keeps a zero cost a plain zero, where a minus sign would make it negative zero.
    row(u"تكلفة البضاعة المباعة"_s, 0.0 - d("cogs"), false, tone::red, "cogs");
    rows->addWidget(ui::divider(card));
    row(u"مجمل الربح"_s, d("gross_profit"), true, std::nullopt, "grossProfit");
    row(u"المصروفات التشغيلية"_s, 0.0 - d("expenses"), false, tone::amber, "expenses");
    rows->addWidget(ui::divider(card));
    // A result of exactly zero reads as profit, in green. A loss changes the label and the colour,
    // and the amount keeps its minus sign.
    const double net = d("net_profit");
    auto *netLabel = row(net >= 0 ? u"صافي الربح"_s : u"صافي الخسارة"_s, net, true, net >= 0 ? tone::green : tone::red,
                         "netProfit");
    netLabel->setObjectName(u"netLabel"_s);
    col->addWidget(new ui::Card({.child = card}, content));
    auto *note = ui::label(u"من القيود التلقائية: المبيعات والمرتجعات وتكلفة الأصناف المتتبعة والمشتريات والمصروفات، بالإضافة للسندات اليدوية من الموقع."_s,
                           textRole::bodySmall, content);
    col->addWidget(note);
    col->addStretch(1);
    return content;
}
