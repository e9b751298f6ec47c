/*
 * Builds the frame around the sign-in forms: a scrolling page with a centred column that holds the
 * logo, a card and the site's host name. The screen using it adds its own widgets to content(),
 * with body() as their parent. The constructor and setSubtitle() keep one rule, that an empty
 * subtitle is hidden and takes no space. The background is painted by the shell itself, behind the
 * scroll area.
 */
#include "features/auth/auth_shell.h"

#include "build_config.h"
#include "ui/theme.h"
#include "ui/card.h"
#include "ui/tarvo_logo.h"
#include "ui/text.h"
#include "ui/theme_watch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

AuthShell::AuthShell(QString title, QString subtitle, QWidget *parent) : QWidget(parent)
{
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The viewport must not fill its background, or it would cover the gradient drawn in
    // paintEvent().
    scroll->viewport()->setAutoFillBackground(false);
    auto *page = new QWidget;
    page->setProperty("transparent", true);
    scroll->setWidget(page);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(20, 24, 20, 24);
    auto *column = new QWidget(page);
    column->setMaximumWidth(420);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addStretch(1);
    // The large stretch gives the column nearly all the width until it reaches its 420-pixel
    // maximum; the side stretches share the rest. Of 1000 pixels inside the margins, about 290
    // remain on each side.
    row->addWidget(column, 100);
    row->addStretch(1);

    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(18);
    col->addStretch(1);
    // The name is written dark on the light page and white on the dark one.
    auto *logo = new ui::TarvoLogo({.size = 52, .withName = true}, column);
    ui::themed(logo, [logo] { logo->setOnDark(currentTheme().dark()); });
    col->addWidget(logo, 0, Qt::AlignHCenter);

    _body = new QWidget;
    auto *inner = new QVBoxLayout(_body);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(10);
    _title = ui::label(title, textRole::titleLarge, _body);
    _title->setObjectName(u"authTitle"_s);
    _title->setAlignment(Qt::AlignCenter);
    inner->addWidget(_title);
    _subtitle = ui::label(subtitle, textRole::body, _body);
    _subtitle->setObjectName(u"authSubtitle"_s);
    _subtitle->setAlignment(Qt::AlignCenter);
    ui::setMuted(_subtitle);
    _subtitle->setVisible(!subtitle.isEmpty());
    inner->addWidget(_subtitle);
    inner->addSpacing(6);
    _content = new QVBoxLayout;
    _content->setSpacing(12);
    inner->addLayout(_content);
    col->addWidget(new ui::Card({.child = _body, .inset = QMargins(22, 24, 22, 22)}, column));

    auto *host = ui::label(siteHost(), textRole::bodySmall, column);
    host->setAlignment(Qt::AlignCenter);
    ui::setMuted(host);
    col->addWidget(host);
    col->addStretch(1);
}

void AuthShell::setTitle(const QString &title)
{
    _title->setText(title);
}

void AuthShell::setSubtitle(const QString &subtitle)
{
    _subtitle->setText(subtitle);
    _subtitle->setVisible(!subtitle.isEmpty());
}

QString AuthShell::title() const
{
    return _title->text();
}

QString AuthShell::subtitle() const
{
    // isHidden() tells whether the label itself was hidden. isVisible() would also be false while
    // the whole shell is not yet shown, and the subtitle would read as empty.
    return _subtitle->isHidden() ? QString() : _subtitle->text();
}

QString AuthShell::siteHost()
{
    // Scheme, port and path are dropped. The base needs its scheme: without one QUrl takes the
    // text for a path and the host is empty.
    return QUrl(QString::fromUtf8(build::webBase)).host();
}

void AuthShell::paintEvent(QPaintEvent *)
{
    // A soft vertical gradient of the page colour.
    const Theme &t = currentTheme();
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    // The factors are percentages of the colour's brightness. A dark colour needs a larger one for
    // a visible step: a value of 24 becomes 30 at 125 but would stay near 24 at 102.
    g.setColorAt(0, t.colors.background.lighter(t.dark() ? 125 : 102));
    g.setColorAt(1, t.colors.background.darker(t.dark() ? 105 : 104));
    p.fillRect(rect(), g);
}
