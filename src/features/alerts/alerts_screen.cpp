/*
 * Lists the current alerts in groups by severity, below a bar with the settings and refresh
 * buttons. Two paths run side by side. refresh() asks AppServices for new alerts and itself
 * changes only the button and spinner. The list is redrawn when the alerts or connectivity service
 * reports a change, which goes through the rebuild gate to _rebuild(). _rebuild() throws the old
 * widgets away and makes new ones from the service's list, so no card may be kept across a change.
 */
#include "features/alerts/alerts_screen.h"

#include "app/app_services.h"
#include "core/background.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "features/alerts/alert_card.h"
#include "ui/shell_nav.h"
#include "services/alerts_service.h"
#include "services/connectivity_service.h"
#include "ui/alive.h"
#include "ui/empty_state.h"
#include "ui/icons.h"
#include "ui/rebuild_gate.h"
#include "ui/section_app_bar.h"
#include "ui/section_title.h"
#include "ui/spinner.h"
#include "ui/text.h"
#include "ui/theme_watch.h"

#include <QLabel>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

using namespace Qt::StringLiterals;

// The label is also the key by which _rebuild() groups alerts, so all severities other than
// "critical" and "warning" fall into one group.
QString AlertsScreen::groupLabel(const QString &severity)
{
    if (severity == u"critical"_s)
        return u"عاجل"_s;
    if (severity == u"warning"_s)
        return u"يحتاج متابعة"_s;
    return u"للعلم"_s;
}

AlertsScreen::AlertsScreen(AppServices &services, QWidget *parent) : QWidget(parent), _services(services)
{
    _settings = new QToolButton(this);
    _settings->setObjectName(u"alertsSettings"_s);
    _settings->setToolTip(u"إعدادات الإشعارات"_s);
    _settings->setAutoRaise(true);
    ui::themed(_settings, [b = _settings] { b->setIcon(icons::icon(icons::settings, currentTheme().colors.onSurface)); });
    connect(_settings, &QToolButton::clicked, this, [this] { ui::ShellNav::go(this, u"settings"_s); });

    // The refresh button, or the small spinner in its place while refreshing.
    auto *refreshSlot = new QWidget(this);
    // A stacked layout shows one of the two at a time in the same place and is sized for the
    // larger, so the bar does not shift when they swap.
    auto *stack = new QStackedLayout(refreshSlot);
    _refresh = new QToolButton(refreshSlot);
    _refresh->setObjectName(u"alertsRefresh"_s);
    _refresh->setToolTip(u"تحديث"_s);
    _refresh->setAutoRaise(true);
    ui::themed(_refresh, [b = _refresh] { b->setIcon(icons::icon(icons::refresh, currentTheme().colors.onSurface)); });
    _spinner = new ui::Spinner(18, std::nullopt, refreshSlot);
    stack->addWidget(_refresh);
    stack->addWidget(_spinner);
    connect(_refresh, &QToolButton::clicked, this,
            [this] { background::spawn(u"alerts refresh"_s, this, [this] { return refresh(); }); });

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new ui::SectionAppBar(services.syncStatus(), {.title = u"التنبيهات"_s, .actions = {_settings, refreshSlot}}, this));
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *page = new QWidget(scroll);
    _list = new QVBoxLayout(page);
    _list->setContentsMargins(16, 16, 16, 16);
    _list->setSpacing(10);
    scroll->setWidget(page);
    outer->addWidget(scroll, 1);

    // F5 reads the alerts again.
    auto *f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // F5 works only while the focus is on this screen or a widget inside it, so other screens keep
    // the key for themselves.
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QShortcut::activated, this,
            [this] { background::spawn(u"alerts refresh"_s, this, [this] { return refresh(); }); });

    // The gate must exist before the connections below and before the first _rebuild(), which
    // calls it.
    _gate = new ui::RebuildGate(this, [this] { _rebuild(); });
    connect(&services.alerts(), &AlertsService::changed, _gate, &ui::RebuildGate::request);
    connect(&services.connectivity(), &ConnectivityService::changed, _gate, &ui::RebuildGate::request);
    _showRefreshing();
    _rebuild();
}

void AlertsScreen::_showRefreshing()
{
    // The stack is reached through the button's parent, so the button must stay a direct child of
    // the slot that owns this layout; the cast is not checked.
    auto *stack = static_cast<QStackedLayout *>(_refresh->parentWidget()->layout());
    stack->setCurrentWidget(_refreshing ? static_cast<QWidget *>(_spinner) : _refresh);
    _refresh->setEnabled(!_refreshing);
}

QCoro::Task<> AlertsScreen::refresh()
{
    // The button is disabled during a refresh but F5 is not, so this test is what drops a second
    // request.
    if (_refreshing)
        co_return;
    auto alive = ui::alive(this);
    _refreshing = true;
    _showRefreshing();
    // The exception is held back so that the button returns first; it is then thrown again for the
    // caller. Letting it pass straight through would leave _refreshing set and block every later
    // refresh.
    std::exception_ptr failure;
    try {
        co_await _services.refreshAlerts();
    } catch (...) {
        failure = std::current_exception();
    }
    // The screen may be destroyed during the wait. Its members are then left alone, while a
    // failure is still passed on.
    if (alive) {
        _refreshing = false;
        _showRefreshing();
    }
    if (failure)
        std::rethrow_exception(failure);
}

void AlertsScreen::_rebuild()
{
    _gate->done();
    ui::clearLayout(_list);
    QWidget *page = _list->parentWidget();
    const QList<AppAlert> alerts = _services.alerts().alerts();
    // With no alerts the function ends here, so the empty state appears without the offline line
    // even when there is no connection.
    if (alerts.isEmpty()) {
        _list->addSpacing(80);
        _list->addWidget(new ui::EmptyState({.icon = icons::verified,
                                         .title = u"كل شيء تمام"_s,
                                         .message = u"ما فيه شيء يحتاج انتباهك الآن"_s},
                                        page));
        _list->addStretch(1);
        return;
    }
    if (!_services.connectivity().online()) {
        auto *line = ui::label(u"بدون إنترنت — تنبيهات السيرفر من آخر تحديث"_s, textRole::bodySmall, page);
        line->setObjectName(u"alertsOffline"_s);
        ui::setMuted(line);
        _list->addWidget(line);
    }
    // Groups in the order their first alert comes; alerts of a group in list order.
    QList<std::pair<QString, QList<AppAlert>>> groups;
    // Nothing is sorted here. Alerts that come as warning, critical, warning give a warning group
    // of 2 followed by a critical group of 1, so critical comes first only if the service lists it
    // first.
    for (const AppAlert &a : alerts) {
        const QString label = groupLabel(a.severity());
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto &g) { return g.first == label; });
        if (it == groups.end())
            groups.append({label, {a}});
        else
            it->second.append(a);
    }
    for (const auto &[label, members] : groups) {
        auto *title = new ui::SectionTitle(
            {.title = label + u" ("_s + QString::number(members.size()) + u")"_s}, page);
        title->setObjectName(u"alertGroup"_s);
        title->setProperty("groupTitle", label + u" ("_s + QString::number(members.size()) +
                                             u")"_s);
        _list->addWidget(title);
        for (const AppAlert &a : members)
            _list->addWidget(new AlertCard(a, page));
    }
    _list->addStretch(1);
}
