/*
 * Hosts the e-invoicing page of the current branch and decides when it is rebuilt or merely given
 * new data. A change of branch or the refresh button goes through _build, which drops the old view
 * and page and starts a new load. A reload made by the view itself keeps the page and moves it
 * into the new scroll area, so what was typed survives.
 */
#include "features/zatca/zatca_screen.h"

#include "app/app_services.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "features/zatca/zatca_body.h"
#include "ui/empty_state.h"
#include "ui/icons.h"
#include "ui/section_app_bar.h"
#include "ui/theme_watch.h"

#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

ZatcaScreen::ZatcaScreen(AppServices &services, QWidget *parent) : QWidget(parent), _services(services)
{
    _refresh = new QToolButton(this);
    _refresh->setObjectName(u"zatcaRefresh"_s);
    _refresh->setToolTip(u"تحديث"_s);
    _refresh->setAutoRaise(true);
    ui::themed(_refresh, [b = _refresh] { b->setIcon(icons::icon(icons::refresh, currentTheme().colors.onSurface)); });
    connect(_refresh, &QToolButton::clicked, this, &ZatcaScreen::refresh);

    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(new ui::SectionAppBar(services.syncStatus(), {.title = u"الفوترة الإلكترونية"_s, .actions = {_refresh}}, this));
    _content = new QWidget(this);
    auto *box = new QVBoxLayout(_content);
    box->setContentsMargins(0, 0, 0, 0);
    col->addWidget(_content, 1);
    // A branch chosen elsewhere (settings, the first-run prompt) is noticed at the next change.
    connect(&services, &AppServices::changed, this, [this] {
        const std::optional<QString> branch = _services.branchId();
        // The key joins the branch id and the reload count, so "b1" with no refresh yet gives
        // "b10", and no branch gives an empty key. Changes that leave the branch alone therefore
        // do not rebuild the page and lose its typed values.
        if ((branch ? *branch + QString::number(_reloads) : QString()) != _viewKey)
            _build();
    });
    _build();
}

void ZatcaScreen::refresh()
{
    // Counted before the build, so that _viewKey holds the new number; otherwise the next change
    // signal would find a mismatch and build again.
    ++_reloads;
    _build();
}

void ZatcaScreen::_build()
{
    const std::optional<QString> branch = _services.branchId();
    _viewKey = branch ? *branch + QString::number(_reloads) : QString();
    QLayout *box = _content->layout();
    ui::clearLayout(box);
    _view = nullptr;
    // The builder below reuses any page it finds here, so this must be null for the new view to
    // start with a fresh one.
    _body = nullptr;
    if (!branch) {
        box->addWidget(new ui::EmptyState({.icon = icons::store, .title = u"اختر الفرع أولاً"_s, .message = u"من الإعدادات ← الفرع"_s},
                                      _content));
        return;
    }
    auto *s = &_services;
    // A copy, so the view's own reloads stay with the branch it was built for.
    const QString id = *branch;
    _view = new ui::AsyncView<ZatcaData>(
        [s, id]() -> QCoro::Task<ZatcaData> { co_return co_await ZatcaData::load(s->api(), id); },
        [this, id](QWidget *parent, const ZatcaData &data, ui::AsyncView<ZatcaData>::Reload reload) -> QWidget * {
            // The page keeps its state through the view's own reloads: it moves into each new scroll page.
            auto *scroll = new QScrollArea(parent);
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            if (_body) {
                // A scroll area owns its widget and deletes it along with itself, so the page is
                // taken out of the old one first. Its direct parent is the viewport, hence the two
                // steps up.
                if (QWidget *viewport = _body->parentWidget())
                    if (auto *old = qobject_cast<QScrollArea *>(viewport->parentWidget()))
                        old->takeWidget();
                _body->setData(data);
            } else {
                _body = new ZatcaBody(_services, id, data, std::move(reload), scroll);
            }
            scroll->setWidget(_body);
            return scroll;
        },
        _content);
    box->addWidget(_view);
}
