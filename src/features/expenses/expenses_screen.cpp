/*
 * Loads and shows the expenses, and runs the add and delete flows around them. _makeView builds an
 * AsyncView whose loader fetches the newest rows and, separately, the current month's rows, then
 * _page turns the result into a scrolling list. An accepted add replaces the whole view, while a
 * delete asks the existing view to reload. Months are counted on UTC+3 dates throughout, both in
 * the query and in the sum. Both flows wait on dialogs or the server, so they test whether the
 * screen still exists before touching it again.
 */
#include "features/expenses/expenses_screen.h"

#include "app/app_services.h"
#include "core/api.h"
#include "core/background.h"
#include "core/clock.h"
#include "core/filter_id.h"
#include "core/format.h"
#include "data/sale_choices.h"
#include "ui/theme.h"
#include "features/expenses/expense_sheet.h"
#include "services/connectivity_service.h"
#include "ui/alive.h"
#include "ui/confirm.h"
#include "ui/empty_state.h"
#include "ui/icons.h"
#include "ui/section_app_bar.h"
#include "ui/snack.h"
#include "ui/stat_tile.h"
#include "ui/card.h"
#include "ui/text.h"
#include "ui/theme_watch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// Gives nothing for a missing, null or unparsable time and leaves the fallback to the caller:
// monthTotal skips such a row, detailLine shows the current date.
std::optional<QDateTime> rowTime(const QJsonObject &row)
{
    const QJsonValue v = row.value(u"created_at"_s);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    const QString text = v.isString() ? v.toString() : textOrNone(v).value_or(QString());
    // A "Z" or an offset in the text is honoured; a time without either is taken as local time.
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid())
        return std::nullopt;
    return t;
}

// Newest first and capped at 300, which is why the month's total is not summed from this list.
Api::SelectOptions listQuery()
{
    Api::SelectOptions o;
    o.columns = u"id,title,amount,category,payment_method,created_at,notes"_s;
    o.order = u"created_at.desc"_s;
    o.limit = 300;
    return o;
}

// Every row of now's UTC+3 calendar month, however many: the month's total counts them all.
Api::SelectOptions monthQuery(const QDateTime &now)
{
    const QDate k = ksa(now).date();
    // The month's first midnight in UTC+3 wall time, only labelled UTC so that no local time zone
    // shifts it. utcText later takes off the 3 hours to get the true instant.
    const QDateTime first(QDate(k.year(), k.month(), 1), QTime(0, 0), Qt::UTC);
    const auto utcText = [](const QDateTime &ksaMidnight) {
        return ksaMidnight.addSecs(-3 * 3600).toString(Qt::ISODateWithMs);
    };
    Api::SelectOptions o;
    o.columns = u"amount,created_at"_s;
    // For May this asks from 30 April 21:00 UTC up to, but not including, 31 May 21:00 UTC. The
    // month is added before the 3 hours come off: adding it to 30 April would give 30 May and lose
    // the last day. The open upper end keeps a row at exactly midnight out of two months.
    o.filters = {{u"created_at"_s, u"gte."_s + utcText(first)}, {u"created_at"_s, u"lt."_s + utcText(first.addMonths(1))}};
    return o;
}

// The scroll area takes ownership of content and stretches it to the viewport's width, so the
// cards follow the window.
QScrollArea *scrolling(QWidget *content, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    return scroll;
}
} // namespace

ExpensesScreen::ExpensesScreen(AppServices &services, QWidget *parent) : QWidget(parent), _services(services)
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(new ui::SectionAppBar(services.syncStatus(), {.title = u"المصروفات"_s}, this));
    // A fixed holder for the list, so _makeView can swap the view without disturbing the bar above
    // it.
    _body = new QWidget(this);
    auto *bodyBox = new QVBoxLayout(_body);
    bodyBox->setContentsMargins(0, 0, 0, 0);
    col->addWidget(_body, 1);

    // Put in no layout on purpose: the button floats over the list, and resizeEvent places it.
    _add = new QPushButton(u"مصروف"_s, this);
    _add->setObjectName(u"addExpense"_s);
    _add->setMinimumHeight(52);
    ui::themed(_add, [this] { _add->setIcon(icons::icon(icons::add, currentTheme().colors.onPrimary, 22)); });
    connect(_add, &QPushButton::clicked, this,
            [this] { background::spawn(u"expense add"_s, this, [this] { return add(); }); });
    _makeView();
}

void ExpensesScreen::_makeView()
{
    // Deleted later rather than at once, since the old view may still have code running when it is
    // replaced.
    if (_view)
        _view->deleteLater();
    // The loader captures the services and not the screen, so a load that outlives the screen does
    // not reach into it.
    auto *s = &_services;
    _view = new ui::AsyncView<Page>(
        [s]() -> QCoro::Task<Page> {
            // One reading of the clock serves both the query and the sum. Two readings around
            // midnight at a month's end could fetch one month and total another.
            const QDateTime now = Clock::now();
            Page page;
            // The two requests run one after the other, and a failure in either means no page is
            // returned, so a list never appears with a missing total.
            page.rows = co_await s->api().select(u"expenses"_s, listQuery());
            const Rows month = co_await s->api().select(u"expenses"_s, monthQuery(now));
            page.monthTotal = monthTotal(month, now);
            co_return page;
        },
        [this](QWidget *parent, const Page &page, ui::AsyncView<Page>::Reload reload) {
            return _page(parent, page, std::move(reload));
        },
        _body);
    _body->layout()->addWidget(_view);
    _add->raise();
}

double ExpensesScreen::rowAmount(const QJsonObject &row)
{
    return numberOf(row.value(u"amount"_s));
}

// Compares dates after the shift to UTC+3: a row from 30 April 22:00 UTC is 1 May 01:00 there and
// counts for May. The year is compared too, so last year's May stays out.
double ExpensesScreen::monthTotal(const Rows &rows, const QDateTime &now)
{
    const QDate k = ksa(now).date();
    double total = 0;
    for (const QJsonObject &r : rows) {
        const auto t = rowTime(r);
        if (!t)
            continue;
        const QDate d = ksa(*t).date();
        if (d.year() == k.year() && d.month() == k.month())
            total += rowAmount(r);
    }
    return total;
}

// A missing category or payment method leaves its place empty between the separators.
QString ExpensesScreen::detailLine(const QJsonObject &row, const QDateTime &now)
{
    const QString category = textOrNone(row.value(u"category"_s)).value_or(QString());
    const auto method = textOrNone(row.value(u"payment_method"_s));
    const QString payment = method ? paymentMethodLabel(*method) : QString();
    const QString sep = u" • "_s;
    return category + sep + payment + sep + ltr(dateKsa(rowTime(row).value_or(now)));
}

QWidget *ExpensesScreen::_page(QWidget *parent, const Page &page, ui::AsyncView<Page>::Reload reload)
{
    const Rows &rows = page.rows;
    auto *content = new QWidget;
    auto *list = new QVBoxLayout(content);
    // The 90 px at the bottom let the last card scroll clear of the floating button, which takes
    // 72 at its minimum: 52 high plus a gap of 20.
    list->setContentsMargins(12, 8, 12, 90);
    list->setSpacing(8);
    // An empty list returns early with the note alone, without the month tile.
    if (rows.isEmpty()) {
        list->addSpacing(60);
        list->addWidget(new ui::EmptyState({.icon = icons::payments, .title = u"لا توجد مصروفات"_s}, content));
        list->addStretch(1);
        return scrolling(content, parent);
    }
    const QDateTime now = Clock::now();
    list->addWidget(new ui::StatTile({.label = u"مصروفات هذا الشهر"_s,
                                  .value = page.monthTotal,
                                  .icon = icons::calendar,
                                  .money = true},
                                 content));
    for (const QJsonObject &r : rows) {
        auto *line = new QWidget;
        auto *h = new QHBoxLayout(line);
        h->setContentsMargins(0, 0, 0, 0);
        auto *text = new QVBoxLayout;
        auto *title = ui::label(textOrNone(r.value(u"title"_s)).value_or(QString()), textRole::titleSmall, line);
        title->setObjectName(u"expenseTitle"_s);
        ui::alignToLayout(title);
        text->addWidget(title);
        auto *detail = ui::label(detailLine(r, now), textRole::bodySmall, line);
        detail->setObjectName(u"expenseDetail"_s);
        ui::setMuted(detail);
        text->addWidget(detail);
        h->addLayout(text, 1);
        auto *amount = new QLabel(money(rowAmount(r)) + u" ⃁"_s, line);
        amount->setObjectName(u"expenseAmount"_s);
        amount->setStyleSheet(u"font-weight: 900; font-size: 16px;"_s);
        h->addWidget(amount);
        auto *bin = new QToolButton(line);
        bin->setObjectName(u"deleteExpense"_s);
        bin->setToolTip(u"حذف"_s);
        bin->setAutoRaise(true);
        bin->setIcon(icons::icon(icons::deleteBin, tone::red, 22));
        // The row and the reload callback are captured by copy because page is only borrowed for
        // this call, while the click comes later.
        connect(bin, &QToolButton::clicked, this, [this, r, reload] {
            background::spawn(u"expense delete"_s, this, [this, r, reload] { return remove(r, reload); });
        });
        h->addWidget(bin);
        list->addWidget(new ui::Card({.child = line, .inset = QMargins(14, 10, 8, 10)}, content));
    }
    list->addStretch(1);
    return scrolling(content, parent);
}

// Checks the connection before opening the sheet, so nobody fills in a form that cannot be sent.
QCoro::Task<> ExpensesScreen::add()
{
    if (!_services.connectivity().online()) {
        showSnack(this, u"تسجيل المصروفات يحتاج إنترنت"_s, true);
        co_return;
    }
    // Taken before the wait, because the screen can be destroyed while the sheet is open.
    auto alive = ui::alive(this);
    auto *sheet = new ExpenseSheet(_services, this);
    const int result = co_await ui::showModal(sheet);
    sheet->deleteLater();
    if (!alive)
        co_return;
    if (result == QDialog::Accepted) {
        // Counts accepted adds only; a cancelled sheet and a delete leave it as it was.
        ++_reload;
        _makeView();
    }
}

// The row and the callback are taken by value so they live in the coroutine across its waits, even
// after the card that started it is gone.
QCoro::Task<> ExpensesScreen::remove(QJsonObject row, ui::AsyncView<Page>::Reload reload)
{
    auto alive = ui::alive(this);
    const bool yes = co_await confirm(this, u"حذف المصروف"_s, u"يحذف المصروف وقيده المحاسبي"_s, u"حذف"_s, true);
    if (!alive || !yes)
        co_return;
    std::optional<QString> failure;
    try {
        const QString id = textOrNone(row.value(u"id"_s)).value_or(QString());
        // The id becomes part of the filter text, so one that isFilterId turns down must stop
        // here, before any delete is sent. The exception lands in the catch below and is shown
        // like any other failure.
        if (!isFilterId(id))
            throw std::invalid_argument("expense id unfit for a filter");
        Query filter{{u"id"_s, u"eq."_s + id}};
        const QString table = u"expenses"_s;
        co_await _services.api().remove(table, filter);
        // Reached only when the delete did not throw. A failed reload is read from the view's
        // error() afterwards and gets its own message, since the expense is already gone.
        co_await reload();
        // Deleted, but the list still shows the row: say so rather than nothing.
        if (alive && _view && _view->error())
            failure = u"انحذف المصروف لكن ما تحدّثت القائمة: "_s + friendlyError(_view->error());
    } catch (const std::exception &e) {
        failure = friendlyError(e);
    }
    // The screen may have gone during the delete or the reload, so it is tested once more before
    // the message.
    if (alive && failure)
        showSnack(this, *failure, true);
}

void ExpensesScreen::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // The button takes its natural size but at least 130 by 52, so a short label still leaves a
    // good target.
    const QSize s = _add->sizeHint().expandedTo(QSize(130, 52));
    // The floating button stands at the end of the reading direction, above the list's bottom gap.
    const int x = layoutDirection() == Qt::RightToLeft ? 20 : width() - s.width() - 20;
    // In a 400 by 600 screen a button of 130 by 52 stands at y 528, with x 20 right to left and x
    // 250 left to right.
    _add->setGeometry(x, height() - s.height() - 20, s.width(), s.height());
    _add->raise();
}
