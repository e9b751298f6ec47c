/*
 * Builds the sheet from the sections it is handed, without testing permissions itself, and reports
 * the choice through the dialog result and chosen(). A tap on a cell runs a callback that stores
 * the section id and accepts; the lock button rejects and then locks the session. The caller waits
 * for the result, reads the id and deletes the sheet.
 */
#include "features/shell/more_sheet.h"

#include "ui/theme.h"
#include "features/shell/sections.h"
#include "services/session_service.h"
#include "ui/icons.h"
#include "ui/text.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace shell {
namespace {

// One cell of the grid: the icon in a primary-container box, the title under it on at most two lines.
class Cell : public QWidget {
public:
    Cell(const Section &s, std::function<void()> onTap, QWidget *parent) : QWidget(parent), _onTap(std::move(onTap))
    {
        const Theme &t = currentTheme();
        setObjectName(u"moreCell"_s);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(s.title);
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(4, 8, 4, 8);
        col->setSpacing(6);
        auto *icon = icons::label(s.icon, 26, t.colors.primary, this);
        icon->setFixedSize(52, 52);
        icon->setStyleSheet(u"background-color: %1; border-radius: 16px;"_s.arg(t.colors.primaryContainer.name()));
        col->addWidget(icon, 0, Qt::AlignHCenter);
        auto *title = new QLabel(s.title, this);
        title->setWordWrap(true);
        title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        title->setMaximumHeight(title->fontMetrics().lineSpacing() * 2 + 2);
        ui::setTextRole(title, textRole::labelLarge);
        col->addWidget(title);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // The release counts only inside the cell, so a press can be called off by dragging away
        // before letting go.
        if (rect().contains(e->position().toPoint()))
            _onTap();
    }

private:
    std::function<void()> _onTap;
};

} // namespace

MoreSheet::MoreSheet(QWidget *context, const QList<const Section *> &sections, const QString &accountName,
                     const QString &operatorName, SessionService &session)
    : ui::ModalDialog(context, Placement::bottom, 640)
{
    setObjectName(u"moreSheet"_s);
    const Theme &t = currentTheme();
    auto *head = new QHBoxLayout;
    head->setSpacing(12);
    head->addWidget(icons::label(icons::store, 26, t.colors.primary, surface()));
    auto *names = new QVBoxLayout;
    names->setSpacing(0);
    auto *account = new QLabel(accountName, surface());
    account->setStyleSheet(u"font-weight: 900; font-size: %1px;"_s.arg(t.px(16)));
    auto *op = new QLabel(operatorName, surface());
    ui::setMuted(op);
    names->addWidget(account);
    names->addWidget(op);
    head->addLayout(names, 1);
    auto *lock = new QToolButton(surface());
    lock->setObjectName(u"moreLock"_s);
    lock->setToolTip(u"قفل"_s);
    lock->setIcon(icons::icon(icons::lock, t.colors.onSurface, 24));
    lock->setIconSize({24, 24});
    head->addWidget(lock);
    body()->addLayout(head);
    body()->addWidget(ui::divider(surface()));
    SessionService *s = &session;
    // Rejecting comes first, so the waiting caller gets a result other than Accepted and opens no
    // section when the session locks.
    connect(lock, &QToolButton::clicked, this, [this, s] {
        reject();
        s->lock();
    });

    auto *grid = new QGridLayout;
    grid->setSpacing(8);
    // Fills the grid row by row: index 4 lands in row 1, column 1. An operator who may open
    // everything has ten sections here, which makes four rows with a single cell in the last.
    for (int i = 0; i < sections.size(); ++i) {
        const Section *sec = sections[i];
        grid->addWidget(new Cell(*sec,
                                 [this, id = sec->id] {
                                     // The id has to be stored before accept() ends the dialog,
                                     // because the caller reads chosen() once it resumes. The
                                     // lambda holds its own copy of the id.
                                     _chosen = id;
                                     accept();
                                 },
                                 surface()),
                        i / 3, i % 3);
    }
    body()->addLayout(grid);
}

} // namespace shell
