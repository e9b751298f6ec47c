/*
 * Shows one alert as a card tinted by its severity, with an icon, a title, and a body and chevron
 * where the alert has a text or a route. The constructor builds the row once; after that only the
 * body label changes. Each resize cuts the body again to two lines, from the full text kept in
 * _alert. _body and _chevron stay null when the alert has no body or no route, and the code that
 * reads them relies on that.
 */
#include "features/alerts/alert_card.h"

#include "ui/theme.h"
#include "features/shell/sections.h"
#include "ui/shell_nav.h"
#include "ui/icons.h"
#include "ui/text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTextLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QColor alpha(QColor c, double a)
{
    c.setAlphaF(a);
    return c;
}

icons::Glyph glyphOf(const QString &severity)
{
    if (severity == u"critical"_s)
        return icons::error;
    if (severity == u"warning"_s)
        return icons::warning;
    return icons::info;
}

// The text in at most two lines of `width`, the second cut with an ellipsis.
QString twoLines(const QString &text, const QFont &font, int width)
{
    // A label without a width yet cannot be measured, so the text stays whole until a later
    // resize.
    if (width <= 0)
        return text;
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    if (!first.isValid()) {
        layout.endLayout();
        return text;
    }
    first.setLineWidth(width);
    QTextLine second = layout.createLine();
    if (!second.isValid()) {
        layout.endLayout();
        return text;
    }
    second.setLineWidth(width);
    const int secondStart = second.textStart();
    // The third line is requested only to learn whether text remains after two lines; it is never
    // given a width or used.
    const bool more = layout.createLine().isValid();
    layout.endLayout();
    if (!more)
        return text;
    const QFontMetrics fm(font);
    // The first line is kept as it was broken, and everything after it is elided as one line. If
    // the break falls at character 25 of 60, the first 25 stay and the other 35 are cut to
    // `width`.
    return text.left(secondStart) + fm.elidedText(text.mid(secondStart), Qt::ElideRight, width);
}

// A route opens its section through the shell, which checks the operator's permission; a route missing
// from the table does nothing. Without a route the card takes no clicks.
std::function<void()> tapOf(const QWidget *card, const AppAlert &alert)
{
    const std::optional<QString> route = alert.route();
    if (!route)
        return {};
    const QString r = *route;
    return [card, r] {
        // The section is looked up at the click, not when the card is made.
        if (const auto id = sectionOfRoute(r))
            ui::ShellNav::go(card, *id);
    };
}

} // namespace

QColor AlertCard::colorOf(const QString &severity)
{
    if (severity == u"critical"_s)
        return tone::red;
    if (severity == u"warning"_s)
        return tone::amber;
    return tone::blue;
}

// The base is initialized before the members, so the handler and colours are read from `alert`
// before it is moved into _alert; afterwards only _alert may be used. tapOf() receives `this`
// before the base exists and merely stores the pointer.
AlertCard::AlertCard(AppAlert alert, QWidget *parent)
    : ui::Card({.onTap = tapOf(this, alert),
             .color = alpha(colorOf(alert.severity()), 0.05),
             .borderColor = alpha(colorOf(alert.severity()), 0.35)},
            parent),
      _alert(std::move(alert))
{
    setObjectName(u"alertCard"_s);
    const QColor color = colorOf(_alert.severity());
    auto *row = new QWidget(this);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(12);
    auto *icon = icons::label(glyphOf(_alert.severity()), 24, color, row);
    icon->setObjectName(u"alertIcon"_s);
    h->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = ui::label(_alert.title(), textRole::titleSmall, row);
    title->setObjectName(u"alertTitle"_s);
    texts->addWidget(title);
    if (!_alert.body().isEmpty()) {
        _body = ui::label(_alert.body(), textRole::bodySmall, row);
        _body->setObjectName(u"alertBody"_s);
        ui::setMuted(_body);
        texts->addWidget(_body);
    }
    h->addLayout(texts, 1);
    const std::optional<QString> route = _alert.route();
    if (route) {
        // The interface reads right to left: the chevron points left.
        _chevron = icons::label(icons::chevronLeft, 22, color, row);
        _chevron->setObjectName(u"alertChevron"_s);
        h->addWidget(_chevron, 0, Qt::AlignVCenter);
    }
    setChild(row);
}

QString AlertCard::shownBody() const
{
    return _body ? _body->text() : QString();
}

void AlertCard::resizeEvent(QResizeEvent *e)
{
    ui::Card::resizeEvent(e);
    _elideBody();
}

void AlertCard::_elideBody()
{
    if (!_body)
        return;
    // Starts from the alert's own text, not the label's, which may already be cut: a card that
    // grows wider gets its missing words back.
    _body->setText(twoLines(_alert.body(), _body->font(), _body->width()));
}
