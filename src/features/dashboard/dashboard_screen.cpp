/*
 * Shows one range of sales figures and keeps the page in step with the services it reads. A load
 * asks the server for the range, stores the answer, and on failure falls back to the stored copy;
 * its result lands in the data, copy time and error members. The page is never patched in place:
 * service signals ask the gate for a rebuild, and a rebuild throws the old page away and creates a
 * new one from those members. Loads are coroutines that may overlap or outlast the screen, so
 * after an await they check that it still exists and that their range is still the chosen one.
 */
#include "features/dashboard/dashboard_screen.h"

#include "app/app_services.h"
#include "core/api.h"
#include "core/background.h"
#include "core/clock.h"
#include "core/format.h"
#include "core/store.h"
#include "ui/theme.h"
#include "features/alerts/alert_card.h"
#include "features/dashboard/dashboard_figures.h"
#include "features/dashboard/hours_chart.h"
#include "features/dashboard/payments_card.h"
#include "features/dashboard/status_row.h"
#include "features/dashboard/top_card.h"
#include "ui/shell_nav.h"
#include "services/alerts_service.h"
#include "services/business_profile.h"
#include "services/catalog_sync.h"
#include "services/customer_directory.h"
#include "services/product_catalog.h"
#include "services/connectivity_service.h"
#include "services/sales_service.h"
#include "services/session_service.h"
#include "ui/alive.h"
#include "ui/choice_row.h"
#include "ui/icons.h"
#include "ui/rebuild_gate.h"
#include "ui/section_app_bar.h"
#include "ui/section_title.h"
#include "ui/stat_tile.h"
#include "ui/card.h"
#include "ui/text.h"
#include "ui/theme_watch.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int kWideTiles = 900; // four tiles in a row from this width of the page's content
constexpr int kWideCards = 820; // payments and best sellers side by side from this width
constexpr int kSideMargin = 16; // the page's own margin on either side of its content

// The width of the page's content in the width its scroll area shows.
int contentWidth(int shown)
{
    // The layout steps compare this width and not the viewport's, so a 900-pixel content needs 932
    // pixels shown.
    return shown - 2 * kSideMargin;
}

// Which of the page's layouts a width its scroll area shows takes.
int widthStep(int shown)
{
    const int content = contentWidth(shown);
    // Gives 2 from 900 pixels of content, 1 from 820 to 899, and 0 below. Two widths with the same
    // number get the same arrangement, which is what eventFilter relies on to skip rebuilds.
    return (content >= kWideTiles) + (content >= kWideCards);
}

// Shifts by the same three hours as businessDayStart, so a copy's day and today's are compared on
// the clock the range bounds use.
QDate businessDate(const QDateTime &t)
{
    return t.toUTC().addSecs(3 * 3600).date();
}

// Moves `content` under the card's body, so the caller may create it with any parent and must not
// place it in a layout of its own.
QWidget *figuresCard(const QString &title, icons::Glyph icon, QWidget *content, QWidget *parent)
{
    auto *body = new QWidget(parent);
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    col->addWidget(new ui::SectionTitle({.title = title, .icon = icon}, body));
    content->setParent(body);
    col->addWidget(content);
    return new ui::Card({.child = body}, parent);
}

// The four figure tiles, four in a row from kWideTiles, else two.
QGridLayout *figureTiles(const DashFigures &f, int width, QWidget *page)
{
    const bool wideTiles = width >= kWideTiles;
    const int columns = wideTiles ? 4 : 2;
    const double aspect = wideTiles ? 1.9 : 1.5;
    auto *tiles = new QGridLayout;
    tiles->setSpacing(10);
    struct TileRow {
        const char *name;
        QString label;
        double value;
        icons::Glyph icon;
        QColor color;
        bool money;
    };
    const QList<TileRow> rows{
        {"salesTile", u"المبيعات"_s, f.sales, icons::payments, QColor(0x2E, 0x8B, 0x57), true},
        {"countTile", u"عدد الفواتير"_s, double(f.count), icons::receiptLong, QColor(0x2E, 0x86, 0xC1), false},
        {"averageTile", u"متوسط الفاتورة"_s, f.average, icons::receipt, QColor(0x3C, 0xBE, 0xA4), true},
        {"vatTile", u"ضريبة القيمة المضافة"_s, f.vat, icons::bank, QColor(0xD9, 0x88, 0x80), true},
    };
    // Takes the 10-pixel gaps off before dividing. At 900 pixels, four columns give (900 - 30) / 4
    // = 217 and a height of int(217 / 1.9) = 114; at 400, two columns give 195 and a height of
    // 130. The floor of 60 keeps the height positive when the page has hardly any width yet.
    const int tileWidth = std::max(60, (width - (columns - 1) * 10) / columns);
    for (int i = 0; i < rows.size(); ++i) {
        const TileRow &s = rows[i];
        auto *tile = new ui::StatTile({.label = s.label, .value = s.value, .icon = s.icon, .color = s.color, .money = s.money}, page);
        tile->setObjectName(QString::fromLatin1(s.name));
        tile->setMinimumHeight(int(tileWidth / aspect));
        // Fills row by row: with two columns, index 2 lands in row 1, column 0.
        tiles->addWidget(tile, i / columns, i % columns);
    }
    return tiles;
}

// The returns and discounts of the range in one card; none when both are 0.
QWidget *returnsCard(const QJsonObject &m, QWidget *page)
{
    const double returns = numberOf(m.value("returns"_L1));
    const double discounts = numberOf(m.value("discounts"_L1));
    // The caller must test for null before adding the card. A missing map therefore shows no card
    // at all instead of a card of zeros.
    if (!(returns > 0 || discounts > 0))
        return nullptr;
    auto *line = new QWidget(page);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    auto *back = new QLabel(u"المرتجعات: "_s + money(returns) + u" "_s + u"⃁"_s + u" ("_s +
                                QString::number(intOf(m.value("returns_count"_L1))) + u")"_s,
                            line);
    back->setObjectName(u"returnsText"_s);
    row->addWidget(back);
    row->addStretch(1);
    auto *off = new QLabel(u"الخصومات: "_s + money(discounts) + u" "_s + u"⃁"_s, line);
    off->setObjectName(u"discountsText"_s);
    row->addWidget(off);
    auto *card = new ui::Card({.child = line}, page);
    card->setObjectName(u"returnsCard"_s);
    return card;
}

} // namespace

DashboardScreen::DashboardScreen(AppServices &services, QWidget *parent) : QWidget(parent), _services(services)
{
    _refresh = new QToolButton(this);
    _refresh->setObjectName(u"dashboardRefresh"_s);
    _refresh->setToolTip(u"تحديث"_s);
    _refresh->setAutoRaise(true);
    ui::themed(_refresh, [b = _refresh] { b->setIcon(icons::icon(icons::refresh, currentTheme().colors.onSurface)); });
    connect(_refresh, &QToolButton::clicked, this,
            [this] { background::spawn(u"dashboard load"_s, this, [this] { return load(); }); });

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new ui::SectionAppBar(services.syncStatus(), {.title = u"لوحة التحكم"_s, .actions = {_refresh}}, this));
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(u"dashboardScroll"_s);
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(_scroll, 1);

    auto *f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // F5 works only while the focus is on this screen or inside it, so other sections can use the
    // same key.
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QShortcut::activated, this,
            [this] { background::spawn(u"dashboard refresh"_s, this, [this] { return refresh(); }); });

    // Today's own figures read every sale: the page is built again only while it is shown, once a turn.
    _gate = new ui::RebuildGate(this, [this] { _rebuild(); });
    _scroll->viewport()->installEventFilter(this);
    connect(&services.sales(), &SalesService::changed, _gate, &ui::RebuildGate::request);
    connect(&services.alerts(), &AlertsService::changed, _gate, &ui::RebuildGate::request);
    connect(&services.catalog(), &ProductCatalog::changed, _gate, &ui::RebuildGate::request);
    connect(&services.catalog(), &ProductCatalog::stockChanged, _gate, &ui::RebuildGate::request);
    connect(&services.customers(), &CustomerDirectory::changed, _gate, &ui::RebuildGate::request);
    connect(&services.business(), &BusinessProfile::changed, _gate, &ui::RebuildGate::request);
    connect(&services.catalogSync(), &CatalogSync::changed, _gate, &ui::RebuildGate::request);
    connect(&services.connectivity(), &ConnectivityService::changed, _gate, &ui::RebuildGate::request);
    connect(&services.session(), &SessionService::changed, _gate, &ui::RebuildGate::request);
    // Leads to a load and not to a rebuild: a screen that is shown but has no figures yet gets
    // another try when the services change.
    connect(&services, &AppServices::changed, this, &DashboardScreen::_loadIfEmpty);
    // Has to come last, because the rebuild uses the refresh button, the scroll area and the gate
    // created above. The page thus exists before any load has answered.
    _rebuild();
}

std::optional<DashboardScreen::Copy> DashboardScreen::readCopy(const LocalStore &store, const QString &range)
{
    const std::optional<QJsonObject> doc = store.readMap(storeKey(range));
    if (!doc)
        return std::nullopt;
    const QDateTime at = QDateTime::fromString(doc->value("fetched_at"_L1).toString(), Qt::ISODateWithMs);
    // A document without a figures object counts as no copy, just like one without a valid time,
    // so callers never get half a copy.
    if (!at.isValid() || !doc->value("figures"_L1).isObject())
        return std::nullopt;
    return Copy{doc->value("figures"_L1).toObject(), at.toUTC()};
}

QJsonObject DashboardScreen::copyDocument(const QJsonObject &figures, const QDateTime &fetchedAt)
{
    // The time is written in UTC with milliseconds, the same format readCopy parses. The two must
    // change together, or stored copies become unreadable.
    return QJsonObject{{u"fetched_at"_s, fetchedAt.toUTC().toString(Qt::ISODateWithMs)}, {u"figures"_s, figures}};
}

QString DashboardScreen::earlierCopyNote(const QDateTime &fetchedAt, bool offline)
{
    return (offline ? u"بدون إنترنت — "_s : QString()) + u"نسخة سابقة محفوظة بتاريخ "_s + ltr(dateTimeKsa(fetchedAt));
}

bool DashboardScreen::showsEarlierCopy() const
{
    // The note depends on the business day and not on the age in hours: a copy fetched at 20:59
    // UTC on 4 May belongs to 4 May, and one minute later, at 21:00 UTC, it is already an earlier
    // day's. Fresh figures have no copy time and so never count.
    return _data && _copyAt && businessDate(*_copyAt) < businessDate(Clock::now());
}

void DashboardScreen::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    _loadIfEmpty();
}

void DashboardScreen::_loadIfEmpty()
{
    // Figures already held are kept when the section is shown again. After a load that found
    // neither an answer nor a copy the data is empty, so the next showing tries again; the loading
    // check stops this path from adding a second request to a running one.
    if (!_data && !loading() && isVisible())
        background::spawn(u"dashboard load"_s, this, [this] { return load(); });
}

void DashboardScreen::setRange(const QString &range)
{
    // An unknown key changes nothing. The current key is not filtered out here: passing it again
    // drops the figures and loads them anew.
    if (!dashboardRanges().contains(range))
        return;
    _range = range;
    // Cleared before the rebuild, so the old range's numbers never stand under the new range's
    // name while the load runs.
    _data.reset();
    _copyAt.reset();
    _rebuild();
    background::spawn(u"dashboard load"_s, this, [this] { return load(); });
}

QCoro::Task<> DashboardScreen::load()
{
    auto alive = ui::alive(this);
    // Copied because the user may choose another range during an await; the request, the stored
    // copy and the check at the end must all mean the same one.
    const QString range = _range;
    // A count and not a flag, since a change of range or F5 can start a load while another is
    // running. Each load that finds the screen still there takes its own one off again, and
    // loading() turns false with the last.
    ++_loads;
    _error.reset();
    _rebuild();
    // Taken before the first await, so that storing the answer does not go through a member of a
    // screen that may have been deleted meanwhile.
    LocalStore &store = _services.store();
    std::optional<QJsonObject> answer;
    std::exception_ptr failure;
    try {
        const DashBounds b = dashboardBounds(range, Clock::now());
        QJsonObject params{{u"p_from"_s, b.from.toUTC().toString(Qt::ISODateWithMs)},
                           {u"p_to"_s, b.to.toUTC().toString(Qt::ISODateWithMs)},
                           {u"p_branch"_s, QJsonValue::Null}};
        const QString procedure = u"app_dashboard"_s;
        const QJsonObject figures = objectOf(co_await _services.api().rpc(procedure, params));
        const bool stored = co_await store.write(storeKey(range), copyDocument(figures, Clock::now()));
        // Figures that could not be stored are not shown either: the throw sends this load down
        // the same path as a failed request, which ends with the previous copy.
        if (!stored)
            throw std::runtime_error("تعذر حفظ نسخة لوحة المعلومات على الجهاز — أعد المحاولة");
        answer = figures;
    } catch (...) {
        // Only kept here and handled below, because members may be touched only after the check
        // that the screen still exists.
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    --_loads;
    // Loads of two ranges may overlap: only the range still chosen is shown; each stored its own.
    if (range == _range) {
        if (answer) {
            _data = answer;
            // These figures are the server's own, so no copy time may remain to bring up the
            // earlier-copy note.
            _copyAt.reset();
        } else {
            // Without a copy the data becomes empty, which makes today's tiles use this device's
            // sales and lets _loadIfEmpty try again later.
            const std::optional<Copy> copy = readCopy(store, range);
            _data = copy ? std::optional<QJsonObject>(copy->figures) : std::nullopt;
            _copyAt = copy ? std::optional<QDateTime>(copy->fetchedAt) : std::nullopt;
            // Kept only to word the offline note; no message is shown.
            _error = friendlyError(failure);
        }
    }
    // Runs for an outdated range too, as the refresh button's state follows the count that has
    // just changed.
    _rebuild();
}

QCoro::Task<> DashboardScreen::refresh()
{
    // The sync can take long enough for the screen to be closed, and load() starts by using
    // members.
    auto alive = ui::alive(this);
    co_await _services.syncNow();
    if (alive)
        co_await load();
}

bool DashboardScreen::eventFilter(QObject *watched, QEvent *e)
{
    // Only a change of layout step is worth a new page: shrinking from 1000 to 940 pixels keeps
    // step 2, while 920 leaves 888 of content and falls to step 1.
    if (watched == _scroll->viewport() && e->type() == QEvent::Resize &&
        (_builtWidth < 0 || widthStep(_availableWidth()) != widthStep(_builtWidth)))
        _gate->request();
    return QWidget::eventFilter(watched, e);
}

int DashboardScreen::_availableWidth() const
{
    // Falls back to the screen's own width while the viewport has none.
    return _scroll->viewport()->width() > 0 ? _scroll->viewport()->width() : width();
}

void DashboardScreen::_rebuild()
{
    _gate->done();
    _refresh->setEnabled(!loading());
    // Read before the old page is taken out and set again once the new one is in, so a rebuild in
    // the background does not throw the reader back to the top.
    const int scrolled = _scroll->verticalScrollBar()->value();
    if (QWidget *old = _scroll->takeWidget()) {
        old->hide();
        // Deleted later and not at once, because the rebuild may have been started from inside the
        // old page: a click on its range row runs setRange, which rebuilds while that row is still
        // emitting its signal.
        old->deleteLater();
    }
    // Must be set before _page() is called, which derives its layout from it; eventFilter later
    // compares new widths with it.
    _builtWidth = _availableWidth();
    _scroll->setWidget(_page());
    _scroll->verticalScrollBar()->setValue(scrolled);
}

QWidget *DashboardScreen::_page()
{
    auto *page = new QWidget(_scroll);
    page->setObjectName(u"dashboardPage"_s);
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(kSideMargin, 16, kSideMargin, 24);
    col->setSpacing(12);
    const int width = contentWidth(_builtWidth);
    _addHeading(col, page);
    _addRangeRow(col, page);
    _addOfflineNote(col, page);
    // With no data the map is empty, and dashboardFigures takes that as the sign to use the local
    // sales for today.
    const QJsonObject m = _data.value_or(QJsonObject());
    const DashFigures f = dashboardFigures(m, _range, _services.sales().todayLocal());
    col->addLayout(figureTiles(f, width, page));
    col->addWidget(new StatusRow(_services, page));
    _addAlerts(col, page);
    _addCharts(col, page, m, width);
    if (QWidget *card = returnsCard(m, page))
        col->addWidget(card);
    col->addStretch(1);
    return page;
}

void DashboardScreen::_addHeading(QVBoxLayout *col, QWidget *page)
{
    const QDateTime now = Clock::now();
    const std::optional<Operator> &op = _services.session().activeOperator();
    auto *greeting = ui::label(dashboardGreeting(now, op ? op->empName : std::nullopt), textRole::titleLarge, page);
    greeting->setObjectName(u"greeting"_s);
    col->addWidget(greeting);
    const std::optional<Account> &account = _services.session().account();
    auto *business = ui::label(account ? account->name() : QString(), textRole::body, page);
    business->setObjectName(u"accountName"_s);
    ui::setMuted(business);
    col->addWidget(business);
}

void DashboardScreen::_addRangeRow(QVBoxLayout *col, QWidget *page)
{
    // The member follows the newest page's row; the earlier row goes away with its page, so a
    // pointer from rangeRow() should not be kept across rebuilds. The keys have to match
    // dashboardRanges(), since setRange ignores others.
    _rangeRow = new ui::ChoiceRow(ui::ChoiceRow::Look::segmented,
                              {{u"today"_s, u"اليوم"_s, std::nullopt},
                               {u"yesterday"_s, u"أمس"_s, std::nullopt},
                               {u"week"_s, u"7 أيام"_s, std::nullopt},
                               {u"month"_s, u"هذا الشهر"_s, std::nullopt}},
                              _range, page);
    _rangeRow->setObjectName(u"rangeRow"_s);
    connect(_rangeRow, &ui::ChoiceRow::chosen, this, [this](const QString &key) {
        // A click on the range already chosen would otherwise drop the figures and load them
        // again.
        if (key != _range)
            setRange(key);
    });
    // Scrolls sideways when the page is too narrow for the four segments.
    auto *rangeScroll = new QScrollArea(page);
    rangeScroll->setFrameShape(QFrame::NoFrame);
    rangeScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rangeScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    rangeScroll->setWidgetResizable(true);
    rangeScroll->setWidget(_rangeRow);
    rangeScroll->setFixedHeight(_rangeRow->sizeHint().height() + 14);
    col->addWidget(rangeScroll);
}

void DashboardScreen::_addOfflineNote(QVBoxLayout *col, QWidget *page)
{
    const bool offline = !_services.connectivity().online();
    QString text;
    // An earlier day's copy is announced first, even when the device is online; the offline words
    // are added only if the last load failed and there is no connection now. When online with a
    // copy from today, no note appears.
    if (showsEarlierCopy())
        text = earlierCopyNote(*_copyAt, _error && offline);
    else if (_error && offline)
        text = _range == "today"_L1 ? u"بدون إنترنت — الأرقام من فواتير هذا الجهاز"_s : u"بدون إنترنت — آخر أرقام محفوظة"_s;
    else
        return;
    auto *note = ui::label(text, textRole::body, page);
    note->setObjectName(u"offlineNote"_s);
    note->setStyleSheet(u"color: #C77C0E; font-weight: 700;"_s);
    col->addWidget(note);
}

void DashboardScreen::_addAlerts(QVBoxLayout *col, QWidget *page)
{
    const QList<AppAlert> alerts = _services.alerts().alerts();
    if (!alerts.isEmpty()) {
        auto *all = new QPushButton(u"الكل"_s, page);
        all->setObjectName(u"allAlerts"_s);
        all->setProperty("variant", u"text"_s);
        connect(all, &QPushButton::clicked, this, [this] { ui::ShellNav::go(this, u"alerts"_s); });
        col->addWidget(new ui::SectionTitle({.title = u"تنبيهات مهمة"_s, .trailing = all, .icon = icons::bell}, page));
        // mid() stops at the end of the list, so fewer than three alerts are fine.
        for (const AppAlert &a : alerts.mid(0, 3))
            col->addWidget(new AlertCard(a, page));
    }
}

void DashboardScreen::_addCharts(QVBoxLayout *col, QWidget *page, const QJsonObject &m, int width)
{
    // The chart has one slot per hour of a day, so ranges of several days go without it.
    const bool oneDay = _range == "today"_L1 || _range == "yesterday"_L1;
    if (oneDay) {
        auto *chart = new HoursChart(hourSlots(objectsOf(m.value("by_hour"_L1))), page);
        chart->setObjectName(u"hoursChart"_s);
        auto *card = figuresCard(u"المبيعات حسب الساعة"_s, icons::clock, chart, page);
        card->setObjectName(u"hoursCard"_s);
        col->addWidget(card);
    }
    auto *payments = new PaymentsCard(objectsOf(m.value("by_payment"_L1)), page);
    auto *top = new TopCard(objectsOf(m.value("top"_L1)), page);
    if (width >= kWideCards) {
        auto *pair = new QHBoxLayout;
        pair->setSpacing(10);
        // Each card keeps its own height at the top of the row instead of stretching to match the
        // taller one.
        pair->addWidget(payments, 1, Qt::AlignTop);
        pair->addWidget(top, 1, Qt::AlignTop);
        col->addLayout(pair);
    } else {
        col->addWidget(payments);
        col->addWidget(top);
    }
}
