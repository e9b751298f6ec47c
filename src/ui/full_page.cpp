/*
 * Draws a dialog as an ordinary child widget laid over its parent window. The constructor builds a
 * bar and a scroll area with a centred column, then watches the parent's events, since no layout
 * sizes the page. Both a parent resize and the page's own showing go through _cover. The theme
 * callback renews the background and the back arrow.
 */
#include "ui/full_page.h"

#include "ui/theme.h"
#include "ui/icons.h"
#include "ui/theme_watch.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace ui {

FullPage::FullPage(QWidget *context, const QString &title, int maxBodyWidth)
    : QDialog(context ? context->window() : nullptr)
{
    // A child of the window, not a window of its own: it covers the whole client area.
    setWindowFlags(Qt::Widget);
    setObjectName(u"fullPage"_s);
    setAttribute(Qt::WA_StyledBackground);
    setAutoFillBackground(true);

    auto *bar = new QWidget(this);
    bar->setObjectName(u"appBar"_s);
    bar->setAttribute(Qt::WA_StyledBackground);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 8, 18, 8);
    barRow->setSpacing(6);
    _back = new QToolButton(bar);
    _back->setObjectName(u"pageBack"_s);
    _back->setToolTip(u"رجوع"_s);
    _back->setIconSize({24, 24});
    _back->setFixedSize(40, 40);
    _title = new QLabel(title, bar);
    _title->setObjectName(u"appBarTitle"_s);
    barRow->addWidget(_back);
    barRow->addWidget(_title, 1);
    connect(_back, &QToolButton::clicked, this, &QDialog::reject);

    auto *inner = new QWidget;
    inner->setProperty("transparent", true);
    auto *centre = new QHBoxLayout(inner);
    centre->setContentsMargins(16, 12, 16, 24);
    auto *column = new QWidget(inner);
    column->setMaximumWidth(maxBodyWidth);
    _body = new QVBoxLayout(column);
    _body->setContentsMargins(0, 0, 0, 0);
    _body->setSpacing(12);
    centre->addStretch(1);
    // The column takes nearly all the width until its maximum, and the stretches share the rest:
    // with 1168 to fill and a maximum of 720, 224 stays on each side.
    centre->addWidget(column, 100);
    centre->addStretch(1);

    _scroll = new QScrollArea(this);
    // Lets the inner widget follow the viewport's width, which the centring needs.
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area takes ownership of the inner widget, which was made without a parent.
    _scroll->setWidget(inner);

    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(bar);
    col->addWidget(_scroll, 1);

    ui::themed(this, [this] {
        const Theme &t = currentTheme();
        setStyleSheet(u"#fullPage { background-color: %1; }"_s.arg(t.colors.background.name()));
        // The back arrow points to the reading start: right in the Arabic layout.
        _back->setIcon(icons::icon(layoutDirection() == Qt::RightToLeft ? icons::arrowForward : icons::arrowBack,
                                   t.colors.onSurface, 24));
    });
    if (parentWidget())
        parentWidget()->installEventFilter(this);
    // Qt shows children along with their parent unless they were hidden explicitly; this keeps the
    // page unseen until it is shown itself.
    hide();
}

QString FullPage::title() const
{
    return _title->text();
}

void FullPage::_cover()
{
    if (parentWidget())
        setGeometry(parentWidget()->rect());
}

bool FullPage::eventFilter(QObject *o, QEvent *e)
{
    // The resize is only observed: the event goes on to the base class and the parent still
    // handles it.
    if (o == parentWidget() && e->type() == QEvent::Resize)
        _cover();
    return QDialog::eventFilter(o, e);
}

void FullPage::showEvent(QShowEvent *e)
{
    // Covers the parent before the page appears, and raises it because siblings made later would
    // lie above it.
    _cover();
    raise();
    QDialog::showEvent(e);
}

} // namespace ui
