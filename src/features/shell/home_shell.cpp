/*
 * Keeps one current section id and derives the whole frame from it and from the services. Service
 * changes ask a gate for a rebuild, while choices in the rail, the bar, the sheet or the navigator
 * go through _open. Both end in _rebuild, which corrects the id to what the operator may see,
 * makes its screen if needed and pushes the state to the rail, bar, banner and navigator. The
 * width picks the layout, and a change of layout rebuilds too. The first-run prompts are a
 * coroutine scheduled once per shell.
 */
#include "features/shell/home_shell.h"

#include "app/app_services.h"
#include "core/background.h"
#include "features/auth/branch_dialog.h"
#include "features/shell/more_sheet.h"
#include "features/shell/notify_prompt.h"
#include "features/shell/phone_bar.h"
#include "features/shell/sections.h"
#include "ui/shell_nav.h"
#include "features/shell/side_rail.h"
#include "services/alerts_service.h"
#include "services/business_profile.h"
#include "services/catalog_sync.h"
#include "services/product_catalog.h"
#include "services/connectivity_service.h"
#include "services/sales_service.h"
#include "services/session_service.h"
#include "ui/alive.h"
#include "ui/offline_banner.h"
#include "ui/rebuild_gate.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// "Later" on the notification prompt holds for the rest of this run of the program, not for the next one.
bool &notifyDeclinedThisRun()
{
    // Handed out by reference, so the prompt can assign to it, and another shell made in the same
    // run still finds the answer.
    static bool declined = false;
    return declined;
}

// Splits the sections for the phone layout: these three get their own places in the bottom bar,
// the other visible ones go to the sheet.
bool isMain(const QString &id)
{
    return id == u"dashboard"_s || id == u"pos"_s || id == u"orders"_s;
}

QString moreLabel()
{
    return u"المزيد"_s;
}

} // namespace

HomeShell::HomeShell(AppServices &services, QWidget *parent) : QWidget(parent), _services(services)
{
    setObjectName(u"homeShell"_s);
    SessionService *session = &services.session();
    // The permission test reads the operator at each call through the session pointer, so a change
    // of operator needs no new navigator.
    _nav = new ui::ShellNav([session](const QString &id) { return sectionAllowed(session->activeOperator(), id); },
                        [this](const QString &id) { _open(id); }, this);

    _rail = new shell::SideRail(this);
    _phoneBar = new shell::PhoneBar(this);
    _banner = new ui::OfflineBanner({}, this);
    _progress = new QProgressBar(this);
    // A range of 0 to 0 makes Qt draw a busy indicator without a percentage.
    _progress->setRange(0, 0);
    _progress->setTextVisible(false);
    _stack = new QStackedWidget(this);

    auto *body = new QWidget(this);
    auto *bodyCol = new QVBoxLayout(body);
    bodyCol->setContentsMargins(0, 0, 0, 0);
    bodyCol->setSpacing(0);
    bodyCol->addWidget(_banner);
    bodyCol->addWidget(_progress);
    bodyCol->addWidget(_stack, 1);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(_rail); // the reading start: the right edge in the Arabic layout
    row->addWidget(body, 1);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addLayout(row, 1);
    col->addWidget(_phoneBar);

    connect(_rail, &shell::SideRail::openRequested, this, &HomeShell::_open);
    connect(_rail, &shell::SideRail::lockRequested, this, [session] { session->lock(); });
    // The bar reports an index: those below the size of the main group are its sections, the one
    // after them is "More". With all three allowed, 0 to 2 open a section and 3 opens the sheet;
    // with "pos" alone, 1 opens the sheet.
    connect(_phoneBar, &shell::PhoneBar::tapped, this, [this](int i) {
        const auto main = _mainGroup();
        if (i < main.size())
            _open(main[i]->id);
        else
            background::spawn(u"more"_s, this, [this] { return showMore(); });
    });

    // Alerts and notifications lead only to sections the operator may open: the test reads the operator
    // current at each call, and stays set after this shell goes.
    services.alerts().setCanSee(
        [session](const std::optional<QString> &route) { return alertRouteAllowed(session->activeOperator(), route); });
    // The section is tested again when the route is opened. A route that belongs to no section
    // passes alertRouteAllowed but opens nothing here.
    connect(&services.alerts(), &AlertsService::openRoute, this, [this](const QString &route) {
        const auto id = sectionOfRoute(route);
        if (id && sectionAllowed(_services.session().activeOperator(), *id))
            _open(*id);
    });

    // Set before the first _rebuild, which would otherwise start from an empty id and take the
    // first visible section instead of the one preferred for the role.
    _current = firstSection(services.session().activeOperator());
    // A burst of notices (a sale, its upload, the stock it took) brings the rail and the badges up to date
    // once; opening a section rebuilds at once.
    _gate = new ui::RebuildGate(this, [this] { _rebuild(); });
    connect(&services, &AppServices::changed, _gate, &ui::RebuildGate::request);
    // The prompts of an unlock whose tenant was still loading at the first frame come once it has loaded.
    connect(&services, &AppServices::changed, this, &HomeShell::_schedulePrompts);
    connect(&services.catalogSync(), &CatalogSync::changed, this, &HomeShell::_schedulePrompts);
    connect(&services.session(), &SessionService::changed, _gate, &ui::RebuildGate::request);
    connect(&services.connectivity(), &ConnectivityService::changed, _gate, &ui::RebuildGate::request);
    connect(&services.sales(), &SalesService::changed, _gate, &ui::RebuildGate::request);
    connect(&services.alerts(), &AlertsService::changed, _gate, &ui::RebuildGate::request);
    connect(&services.catalog(), &ProductCatalog::changed, _gate, &ui::RebuildGate::request);
    connect(&services.business(), &BusinessProfile::changed, _gate, &ui::RebuildGate::request);
    connect(&services.catalogSync(), &CatalogSync::changed, _gate, &ui::RebuildGate::request);
    // Has to follow the creation of the gate, the navigator and the widgets, because _rebuild uses
    // their pointers without testing them.
    _rebuild();
    _applyLayout();
}

QList<const Section *> HomeShell::_visible() const
{
    return visibleSections(_services.session().activeOperator());
}

// Keeps the order of the section list, so a position in the result is also the index the phone bar
// emits.
QList<const Section *> HomeShell::_mainGroup() const
{
    QList<const Section *> out;
    for (const Section *s : _visible())
        if (isMain(s->id))
            out << s;
    return out;
}

QList<const Section *> HomeShell::moreGroup() const
{
    QList<const Section *> out;
    for (const Section *s : _visible())
        if (!isMain(s->id))
            out << s;
    return out;
}

int HomeShell::alertsBadge() const
{
    int n = 0;
    for (const AppAlert &a : _services.alerts().alerts())
        if (a.severity() != u"info"_s)
            ++n;
    return n;
}

int HomeShell::ordersBadge() const
{
    return _services.sales().pendingCount();
}

// Does not test the permission itself: _rebuild replaces an id the operator may not see with the
// first visible one.
void HomeShell::_open(const QString &id)
{
    if (!ui::alive(this))
        return;
    _current = id;
    _rebuild();
}

void HomeShell::_rebuild()
{
    _gate->done();
    const auto visible = _visible();
    bool shown = false;
    for (const Section *s : visible)
        shown = shown || s->id == _current;
    // A change of operator can take away the section on show. If "orders" is current and the new
    // operator may not open it, the first visible section takes over, while the orders screen
    // stays made in _screens.
    if (!shown && !visible.isEmpty())
        _current = visible.first()->id;

    // A section's builder runs only while the hash has no screen for it, so later visits find the
    // same widget with its state. The builder sets no parent; addWidget gives the screen to the
    // stack, and _screens holds plain pointers.
    if (!_screens.contains(_current)) {
        if (const Section *s = findSection(_current)) {
            QWidget *screen = s->builder(_services);
            _screens.insert(_current, screen);
            _order << _current;
            _stack->addWidget(screen);
        }
    }
    if (QWidget *screen = _screens.value(_current))
        _stack->setCurrentWidget(screen);

    _banner->set(_services.connectivity().online(), _services.sales().pendingCount());
    _progress->setVisible(!_services.ready());

    const auto &account = _services.session().account();
    const auto &op = _services.session().activeOperator();
    // Account and operator are both optional, and a missing one gives the rail an empty name.
    _rail->setState({.sections = visible,
                     .current = _current,
                     .extended = _layout == Layout::extendedRail,
                     .accountName = account ? account->name() : QString(),
                     .operatorName = op ? op->displayName() : QString(),
                     .alertsBadge = alertsBadge(),
                     .ordersBadge = ordersBadge()});
    _updatePhoneBar();
    _nav->setCurrent(_current);
}

void HomeShell::_updatePhoneBar()
{
    const auto main = _mainGroup();
    QList<shell::PhoneBar::Destination> dest;
    int selected = -1;
    for (int i = 0; i < main.size(); ++i) {
        dest << shell::PhoneBar::Destination{main[i]->icon, main[i]->title,
                                             main[i]->id == u"orders"_s ? ordersBadge() : 0};
        if (main[i]->id == _current)
            selected = i;
    }
    const Section *cur = findSection(_current);
    const bool inMore = cur && !isMain(cur->id);
    // The last place stands for all sections outside the main group and borrows the title of the
    // one that is open. With three main sections and "inventory" current, dest has 4 entries and
    // selected becomes 3.
    dest << shell::PhoneBar::Destination{icons::apps, inMore ? cur->title : moreLabel(), alertsBadge()};
    if (inMore)
        selected = int(dest.size()) - 1;
    _phoneBar->setDestinations(dest, selected < 0 ? 0 : selected);
}

void HomeShell::_applyLayout()
{
    const int w = width();
    // From 1180 up the rail is extended, 720 to 1179 gives the compact rail, and 719 or less the
    // phone bar.
    const Layout next = w >= extendedFrom ? Layout::extendedRail : w >= railFrom ? Layout::compactRail : Layout::phone;
    const bool changed = next != _layout;
    _layout = next;
    _rail->setVisible(next != Layout::phone);
    _phoneBar->setVisible(next == Layout::phone);
    // Resizing within one layout ends here. Crossing a threshold rebuilds, because the extended
    // flag is part of the state the rail is given.
    if (changed)
        _rebuild();
}

void HomeShell::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    _applyLayout();
}

void HomeShell::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    _applyLayout();
    // _schedulePrompts gives up while the shell is hidden, so being shown is one of the moments
    // that try it again.
    _schedulePrompts();
}

void HomeShell::_schedulePrompts()
{
    // What the prompts ask about is only known once the tenant's documents are loaded (whether notifications
    // were asked for, the device's branch) and the catalogue has come from the server at least once (the
    // branches to choose from): a first unlock on a new device waits for its first sync.
    if (_promptsScheduled || !isVisible() || !_services.ready() || !_services.catalogSync().lastSync())
        return;
    // Set before the timer starts and not cleared afterwards, so later change signals cannot queue
    // a second run. The zero timer lets the current event finish before a dialog opens.
    _promptsScheduled = true;
    QTimer::singleShot(0, this, [this] { background::spawn(u"first-run prompts"_s, this, [this] { return _firstRunPrompts(); }); });
}

QCoro::Task<> HomeShell::_firstRunPrompts()
{
    // The shell can be destroyed while a dialog is awaited, so this is tested after the branch
    // dialog, before any member is read again.
    auto alive = ui::alive(this);
    AppServices &services = _services;
    if (!services.ready())
        co_return;
    if (!_branchAsked && services.needsBranchChoice()) {
        _branchAsked = true;
        co_await chooseBranchDialog(this, services);
    }
    // Nothing to choose where the system shows no notifications.
    if (!alive || _notifyAsked || services.alerts().asked() || notifyDeclinedThisRun() || !services.alerts().ready())
        co_return;
    _notifyAsked = true;
    // After this wait the code uses only the services reference and the run-wide flag, not members
    // of the shell, so it needs no further test of alive.
    const bool yes = co_await shell::askNotifications(this);
    if (yes)
        co_await services.alerts().requestPermission();
    else
        notifyDeclinedThisRun() = true;
}

QCoro::Task<> HomeShell::showMore()
{
    auto alive = ui::alive(this);
    const auto &account = _services.session().account();
    const auto &op = _services.session().activeOperator();
    // The sheet can be destroyed during the wait; the QPointer then turns null, and the chosen id
    // stays empty.
    QPointer<shell::MoreSheet> sheet = new shell::MoreSheet(this, moreGroup(), account ? account->name() : QString(),
                                                            op ? op->displayName() : QString(), _services.session());
    const int result = co_await ui::showModal(sheet);
    const QString id = sheet ? sheet->chosen() : QString();
    if (sheet)
        sheet->deleteLater();
    // Locking from the sheet rejects it, so that path ends here without opening a section.
    if (!alive || result != QDialog::Accepted || id.isEmpty())
        co_return;
    _open(id);
}
