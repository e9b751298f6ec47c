/*
 * Lays out the bar and keeps its button in step with the sync status. A click goes straight to the
 * status object; its change signal comes back to _update, which sets the button from the state
 * read at that moment. Theme changes run through _update too, so the icon is drawn again in the
 * new colour.
 */
#include "ui/section_app_bar.h"

#include "core/sync_status.h"
#include "ui/icons.h"
#include "ui/spinner.h"
#include "ui/theme.h"
#include "ui/theme_watch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace ui {

SectionAppBar::SectionAppBar(SyncStatus &sync, Args args, QWidget *parent)
    : QWidget(parent), _status(sync), _title(args.title)
{
    setObjectName(u"appBar"_s);
    setAttribute(Qt::WA_StyledBackground);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(18, 10, 12, 10);
    row->setSpacing(6);
    auto *title = new QLabel(args.title, this);
    title->setObjectName(u"appBarTitle"_s);
    row->addWidget(title, 1);
    for (QWidget *a : args.actions)
        row->addWidget(a);

    _sync = new QToolButton(this);
    _sync->setObjectName(u"syncNow"_s);
    _sync->setToolTip(u"مزامنة الآن"_s);
    _sync->setIconSize({24, 24});
    _sync->setFixedSize(40, 40);
    _spinner = new Spinner(18, std::nullopt, _sync);
    // The spinner is in no layout, so it is centred by hand: (40 - 18) / 2 = 11.
    _spinner->move(11, 11);
    row->addWidget(_sync);
    col->addLayout(row);
    if (args.bottom)
        col->addWidget(args.bottom);

    connect(_sync, &QToolButton::clicked, &sync, &SyncStatus::syncNow);
    connect(&sync, &SyncStatus::changed, this, &SectionAppBar::_update);
    ui::themed(this, [this] { _update(); });
}

bool SectionAppBar::syncing() const
{
    return _status.syncing();
}

void SectionAppBar::_update()
{
    const bool busy = syncing();
    _sync->setEnabled(!busy);
    _spinner->setVisible(busy);
    // The icon is emptied while busy because the spinner turns on the same spot.
    _sync->setIcon(busy ? QIcon() : icons::icon(icons::sync, currentTheme().colors.onSurface, 24));
}

} // namespace ui
