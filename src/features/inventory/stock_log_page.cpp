#include "features/inventory/stock_log_page.h"

#include "app/app_services.h"
#include "core/api.h"
#include "core/clock.h"
#include "core/format.h"
#include "ui/theme.h"
#include "data/record_fields.h"
#include "printing/label_table.h"
#include "ui/async_view.h"
#include "ui/empty_state.h"
#include "ui/text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

using Rows = QList<QJsonObject>;

Api::SelectOptions logQuery()
{
    Api::SelectOptions o;
    o.columns = QStringLiteral("product_name,type,quantity_change,previous_stock,new_stock,reason,created_at");
    o.order = QStringLiteral("created_at.desc");
    o.limit = 200;
    return o;
}

QWidget *logRow(const QJsonObject &r)
{
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("logRow"));
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(8, 10, 8, 10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = ui::label(toS(r.value(QLatin1String("product_name"))).value_or(QString()), textRole::titleSmall, w);
    auto *sub = ui::label(StockLogPage::subtitleOf(r), textRole::bodySmall, w);
    ui::setMuted(sub);
    texts->addWidget(title);
    texts->addWidget(sub);
    row->addLayout(texts, 1);
    auto *change = ui::label(StockLogPage::changeOf(r), textRole::titleSmall, w);
    change->setObjectName(QStringLiteral("logChange"));
    change->setWordWrap(false);
    change->setLayoutDirection(Qt::LeftToRight);
    const bool up = toD(r.value(QLatin1String("quantity_change"))) >= 0;
    change->setStyleSheet(QStringLiteral("color: %1;").arg((up ? tone::green : tone::red).name()));
    row->addWidget(change);
    return w;
}

QWidget *logList(QWidget *parent, const Rows &rows)
{
    auto *w = new QWidget(parent);
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    if (rows.isEmpty()) {
        col->addSpacing(80);
        auto *empty = new EmptyState({.icon = icons::history, .title = QString::fromUtf8("لا توجد حركات بعد")}, w);
        empty->setObjectName(QStringLiteral("logsEmpty"));
        col->addWidget(empty);
        col->addStretch(1);
        return w;
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i > 0)
            col->addWidget(ui::divider(w));
        col->addWidget(logRow(rows[i]));
    }
    col->addStretch(1);
    return w;
}

} // namespace

const LabelTable &inventoryLogTypeLabels()
{
    static const LabelTable table = {{"sale", "بيع"}, {"return", "مرتجع"}, {"restock", "توريد"}, {"adjustment", "تعديل"}};
    return table;
}

QString StockLogPage::subtitleOf(const QJsonObject &r)
{
    const auto type = toS(r.value(QLatin1String("type")));
    const auto when = instantOf(r.value(QLatin1String("created_at")));
    return (type ? inventoryLogTypeLabels()(*type) : QString()) + QStringLiteral(" • ") +
           toS(r.value(QLatin1String("reason"))).value_or(QString()) + QStringLiteral(" • ") +
           dateTimeKsa(when.value_or(Clock::now()));
}

QString StockLogPage::changeOf(const QJsonObject &r)
{
    const double change = toD(r.value(QLatin1String("quantity_change")));
    return (change > 0 ? QStringLiteral("+") : QString()) + qty(change) + QStringLiteral(" \u21D0 ") +
           qty(toD(r.value(QLatin1String("new_stock"))));
}

StockLogPage::StockLogPage(QWidget *context, AppServices &services)
    : ui::FullPage(context, QString::fromUtf8("سجل حركة المخزون"))
{
    setObjectName(QStringLiteral("stockLogPage"));
    Api *api = &services.api();
    _view = new AsyncView<Rows>(
        [api]() -> QCoro::Task<Rows> {
            const Api::SelectOptions query = logQuery();
            co_return co_await api->select(QString::fromLatin1("inventory_logs"), query);
        },
        [](QWidget *parent, const Rows &rows, AsyncView<Rows>::Reload) { return logList(parent, rows); }, this);
    body()->addWidget(_view, 1);
}
