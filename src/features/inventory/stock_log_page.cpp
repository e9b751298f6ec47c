/*
 * Loads the newest stock movements and shows them as a plain column of rows. An AsyncView runs the
 * select and passes its rows to logList(), which makes the empty state or one logRow() per
 * movement. The texts of a row come from the static subtitleOf() and changeOf(), which work on the
 * raw JSON and need no page.
 */
#include "features/inventory/stock_log_page.h"

#include "app/app_services.h"
#include "core/api.h"
#include "core/clock.h"
#include "core/format.h"
#include "core/word_table.h"
#include "ui/theme.h"
#include "data/record_fields.h"
#include "ui/async_view.h"
#include "ui/empty_state.h"
#include "ui/text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

using Rows = QList<QJsonObject>;

Api::SelectOptions logQuery()
{
    Api::SelectOptions o;
    o.columns = u"product_name,type,quantity_change,previous_stock,new_stock,reason,created_at"_s;
    // Newest first matters together with the limit: in the opposite order the 200 rows kept would
    // be the oldest ones.
    o.order = u"created_at.desc"_s;
    o.limit = 200;
    return o;
}

QWidget *logRow(const QJsonObject &r)
{
    auto *w = new QWidget;
    w->setObjectName(u"logRow"_s);
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(8, 10, 8, 10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = ui::label(textOrNone(r.value(u"product_name"_s)).value_or(QString()), textRole::titleSmall, w);
    auto *sub = ui::label(StockLogPage::subtitleOf(r), textRole::bodySmall, w);
    sub->setObjectName(u"logSubtitle"_s);
    ui::setMuted(sub);
    texts->addWidget(title);
    texts->addWidget(sub);
    row->addLayout(texts, 1);
    auto *change = ui::label(StockLogPage::changeOf(r), textRole::titleSmall, w);
    change->setObjectName(u"logChange"_s);
    change->setWordWrap(false);
    // A change of 0 is coloured green like a gain, though changeOf() gives it no plus sign.
    const bool up = numberOf(r.value(u"quantity_change"_s)) >= 0;
    change->setStyleSheet(u"color: %1;"_s.arg((up ? tone::green : tone::red).name()));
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
        auto *empty = new ui::EmptyState({.icon = icons::history, .title = u"لا توجد حركات بعد"_s}, w);
        empty->setObjectName(u"logsEmpty"_s);
        col->addWidget(empty);
        col->addStretch(1);
        return w;
    }
    // The divider goes before each row except the first, so three rows have two dividers and none
    // hangs at the end.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i > 0)
            col->addWidget(ui::divider(w));
        col->addWidget(logRow(rows[i]));
    }
    // Takes up the spare height, so a few rows stay together at the top.
    col->addStretch(1);
    return w;
}

} // namespace

QString inventoryLogTypeLabel(const QString &type)
{
    static constexpr LabelRow<QStringView> types[] = {
        {u"sale", u"بيع"}, {u"return", u"مرتجع"}, {u"restock", u"توريد"}, {u"adjustment", u"تعديل"}};
    return labelOf(types, QStringView(type)).value_or(type);
}

// Both separators are kept even when the type or the reason is missing, leaving an empty place
// between them. A row without a readable time shows the current time.
QString StockLogPage::subtitleOf(const QJsonObject &r)
{
    const auto type = textOrNone(r.value(u"type"_s));
    const auto when = instantOf(r.value(u"created_at"_s));
    return (type ? inventoryLogTypeLabel(*type) : QString()) + u" • "_s +
           textOrNone(r.value(u"reason"_s)).value_or(QString()) + u" • "_s +
           ltr(dateTimeKsa(when.value_or(Clock::now())));
}

// Puts the change before the stock it led to: a change of 5 that ended at 12 gives +5, the arrow,
// then 12. The plus is added only above 0. ltr() wraps the whole text, so the order holds in the
// right-to-left page.
QString StockLogPage::changeOf(const QJsonObject &r)
{
    const double change = numberOf(r.value(u"quantity_change"_s));
    return ltr((change > 0 ? u"+"_s : QString()) + qty(change) + u" \u21D0 "_s + qty(numberOf(r.value(u"new_stock"_s))));
}

StockLogPage::StockLogPage(QWidget *context, AppServices &services)
    : ui::FullPage(context, u"سجل حركة المخزون"_s)
{
    setObjectName(u"stockLogPage"_s);
    Api *api = &services.api();
    _view = new ui::AsyncView<Rows>(
        [api]() -> QCoro::Task<Rows> {
            // A local of the coroutine, so the query lives until the awaited select is done.
            const Api::SelectOptions query = logQuery();
            co_return co_await api->select(u"inventory_logs"_s, query);
        },
        [](QWidget *parent, const Rows &rows, ui::AsyncView<Rows>::Reload) { return logList(parent, rows); }, this);
    body()->addWidget(_view, 1);
}
