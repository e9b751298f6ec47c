/*
 * Lays out the report tabs, the period chooser and a stack with one page per tab. A quarter picked
 * in the box and a range picked in the dialog both end in setPeriod, which stores the period,
 * brings the box into line and has _rebuild replace the outdated pages. The tab index, the page
 * index in the stack and the index in _views are the same number, so the three must keep one
 * order.
 */
#include "features/accounting/accounting_screen.h"

#include "app/app_services.h"
#include "core/background.h"
#include "core/clock.h"
#include "ui/theme.h"
#include "features/accounting/income_view.h"
#include "features/accounting/trial_view.h"
#include "features/accounting/vat_return_view.h"
#include "ui/alive.h"
#include "ui/calendar.h"
#include "ui/icons.h"
#include "ui/modal_dialog.h"
#include "ui/section_app_bar.h"
#include "ui/text.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The screen opens on the second entry of the list, the quarter before the current one: in August
// that is the second quarter. _p is copied from _periods, so _periods has to stay declared before
// it in the class.
AccountingScreen::AccountingScreen(AppServices &services, QWidget *parent)
    : QWidget(parent), _services(services), _periods(quarters(Clock::now().toLocalTime().date())), _p(_periods.at(1))
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    _tabs = new QTabBar(this);
    _tabs->setExpanding(true);
    for (const char *t : {"الإقرار الضريبي", "قائمة الدخل", "ميزان المراجعة"})
        _tabs->addTab(QString::fromUtf8(t));
    col->addWidget(new ui::SectionAppBar(services.syncStatus(), {.title = u"المحاسبة"_s, .bottom = _tabs}, this));

    auto *row = new QHBoxLayout;
    row->setContentsMargins(12, 8, 12, 4);
    row->addWidget(new QLabel(u"الفترة"_s, this));
    _box = new QComboBox(this);
    for (const Period &p : _periods)
        _box->addItem(p.label, p.key);
    // Matches _p, which also starts from entry 1.
    _box->setCurrentIndex(1);
    // The activated signal comes only from the user's choice, so the setCurrentIndex calls in
    // setPeriod do not lead back here.
    connect(_box, &QComboBox::activated, this, [this](int i) {
        if (i >= 0 && i < _periods.size())
            setPeriod(_periods[i]);
    });
    row->addWidget(_box, 1);
    auto *customButton = new QPushButton(u"فترة مخصصة"_s, this);
    customButton->setObjectName(u"customPeriod"_s);
    customButton->setProperty("variant", u"outlined"_s);
    customButton->setIcon(icons::icon(icons::dateRange, currentTheme().colors.primary, 20));
    connect(customButton, &QPushButton::clicked, this,
            [this] { background::spawn(u"custom period"_s, this, [this] { return custom(); }); });
    row->addWidget(customButton);
    col->addLayout(row);

    _pages = new QStackedWidget(this);
    col->addWidget(_pages, 1);
    connect(_tabs, &QTabBar::currentChanged, this, [this](int i) {
        if (i >= 0 && i < _views.size() && _views[i])
            _pages->setCurrentWidget(_views[i]);
    });
    // Three empty places let _rebuild index the list before a view exists; the tab handler above
    // tests for null for the same reason.
    _views = {nullptr, nullptr, nullptr};
    _rebuild();
}

ReportView *AccountingScreen::report(int tab) const
{
    return _views.value(tab);
}

// Looks the period up by key. A custom range has the key "custom", which no quarter has, so it
// ends with index -1 even when its dates are exactly those of a quarter.
void AccountingScreen::setPeriod(const Period &p)
{
    _p = p;
    int index = -1;
    for (int i = 0; i < _periods.size(); ++i)
        if (_periods[i].key == p.key)
            index = i;
    if (index >= 0) {
        _box->setCurrentIndex(index);
        _box->setPlaceholderText(QString());
    } else {
        // With no entry selected the box shows its placeholder, which here carries the dates of
        // the range.
        _box->setPlaceholderText(p.label);
        _box->setCurrentIndex(-1);
    }
    _rebuild();
}

void AccountingScreen::_rebuild()
{
    const int shown = _tabs->currentIndex();
    for (int i = 0; i < 3; ++i) {
        ReportView *old = _views[i];
        // The dates are compared as well as the key because all custom ranges share one key.
        // Choosing the same period again therefore keeps the loaded pages.
        if (old && old->period().key == _p.key && old->period().start == _p.start && old->period().end == _p.end)
            continue;
        ReportView *fresh = i == 0 ? static_cast<ReportView *>(new VatReturnView(_services, _p))
                            : i == 1 ? static_cast<ReportView *>(new IncomeView(_services, _p))
                                     : static_cast<ReportView *>(new TrialView(_services, _p));
        // The fresh page takes position i and pushes the old one to i + 1; removing the old one
        // then puts the later pages back at their own positions.
        _pages->insertWidget(i, fresh);
        if (old) {
            _pages->removeWidget(old);
            old->deleteLater();
        }
        _views[i] = fresh;
    }
    // The swap can change the stack's current page, so the page of the selected tab is put back in
    // front.
    _pages->setCurrentWidget(_views[std::max(0, shown)]);
}

QCoro::Task<> AccountingScreen::custom()
{
    auto alive = ui::alive(this);
    const QDate today = Clock::now().toLocalTime().date();
    auto *d = new ui::ModalDialog(this, ui::ModalDialog::Placement::center, 720);
    d->setObjectName(u"rangePicker"_s);
    auto *cals = new QHBoxLayout;
    // Each calendar under its name: the start, then the end.
    const auto side = [&](const QString &name, const QString &title) {
        auto *column = new QVBoxLayout;
        QLabel *heading = ui::label(title, textRole::titleSmall, d->surface());
        heading->setObjectName(name + u"Label"_s);
        column->addWidget(heading);
        auto *c = new ui::Calendar(d->surface());
        c->setObjectName(name);
        c->setMinimumDate(QDate(2018, 1, 1));
        c->setMaximumDate(today);
        column->addWidget(c);
        cals->addLayout(column);
        return c;
    };
    ui::Calendar *from = side(u"rangeFrom"_s, u"من"_s);
    ui::Calendar *to = side(u"rangeTo"_s, u"إلى"_s);
    from->setSelectedDate(_p.start);
    // A running quarter ends after today, beyond the calendar's last allowed date, so the
    // preselected end is cut back to today.
    to->setSelectedDate(_p.end > today ? today : _p.end);
    d->body()->addLayout(cals);
    auto *ok = new QPushButton(u"موافق"_s, d->surface());
    ok->setObjectName(u"rangeOk"_s);
    connect(ok, &QPushButton::clicked, d, &QDialog::accept);
    d->body()->addWidget(ok);
    const int result = co_await ui::showModal(d);
    // The two calendars may be filled in either order: 20 March as start with 5 March as end gives
    // 5 to 20 March.
    const QDate start = std::min(from->selectedDate(), to->selectedDate());
    const QDate end = std::max(from->selectedDate(), to->selectedDate());
    d->deleteLater();
    // A dismissed dialog leaves the period and its pages as they were.
    if (!alive || result != QDialog::Accepted)
        co_return;
    setPeriod(Period::custom(start, end));
}
