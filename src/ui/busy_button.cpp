/*
 * Lays its own child widgets over a push button: a row with an optional icon and the label, and a
 * spinner in the same middle. setBusy chooses which of the two is visible. No layout of the button
 * manages them, so _layoutContent places both by hand and runs again on a resize, a label change
 * or a busy change. The colours are set by _restyle, run through ui::themed. _label keeps the full
 * text, while the text widget may hold a cut one.
 */
#include "ui/busy_button.h"

#include "ui/spinner.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/theme_watch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>

using namespace Qt::StringLiterals;

namespace ui {

namespace {
constexpr int sidePadding = 20;
constexpr int glyphSize = 20;
constexpr int gap = 8;
} // namespace

BusyButton::BusyButton(Args args, QWidget *parent)
    : QPushButton(parent), _label(std::move(args.label)), _icon(args.icon)
{
    setSizePolicy(args.expand ? QSizePolicy::Expanding : QSizePolicy::Maximum, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(_label);
    _content = new QWidget(this);
    // Presses on the icon or the label must reach the button instead of stopping at these
    // children.
    _content->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *row = new QHBoxLayout(_content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(gap);
    if (_icon) {
        _iconLabel = new QLabel(_content);
        _iconLabel->setFixedSize(glyphSize, glyphSize);
        row->addWidget(_iconLabel);
    }
    _text = new QLabel(_label, _content);
    row->addWidget(_text);
    _spinner = new Spinner(20, std::nullopt, this);
    _spinner->hide();
    if (args.onPressed)
        connect(this, &QPushButton::clicked, this, [this, f = std::move(args.onPressed)] {
            // Holds even if other code enables the button again while it is busy.
            if (!_busy)
                f();
        });
    // Needs the spinner, the row and the text widget to exist already.
    setBusy(args.busy);
    ui::themed(this, [this] { _restyle(); });
}

void BusyButton::_restyle()
{
    // The text colour of the fill: white on the error red, the theme's on-primary on the primary colour.
    const QColor ink = property("danger").toBool() ? QColor(Qt::white) : currentTheme().colors.onPrimary;
    if (_iconLabel)
        _iconLabel->setPixmap(icons::pixmap(*_icon, glyphSize, ink, devicePixelRatioF()));
    _text->setStyleSheet(u"color: %1; background: transparent;"_s.arg(ink.name()));
    _spinner->setColor(ink);
}

QSize BusyButton::sizeHint() const
{
    // The button's own text is not set here, so the base hint knows nothing of the label: its
    // width is only a floor. With an icon, a label 100 wide asks for 2 * 20 + 100 + 20 + 8 = 168.
    const QSize base = QPushButton::sizeHint();
    const int textW = _text->fontMetrics().horizontalAdvance(_label);
    const int w = 2 * sidePadding + textW + (_icon ? glyphSize + gap : 0);
    return {std::max(base.width(), w), base.height()};
}

QSize BusyButton::minimumSizeHint() const
{
    // Lets a layout squeeze the button below its full label, which is then cut.
    return {64, QPushButton::minimumSizeHint().height()};
}

QString BusyButton::shownLabel() const
{
    return _busy ? QString() : _text->text();
}

void BusyButton::setBusy(bool busy)
{
    _busy = busy;
    setEnabled(!busy);
    setProperty("busy", busy);
    // Style sheet rules that select on a property are not evaluated again by themselves when it
    // changes.
    ui::repolish(this);
    _spinner->setVisible(busy);
    _content->setVisible(!busy);
    _layoutContent();
}

void BusyButton::setLabel(const QString &label)
{
    if (label == _label)
        return;
    _label = label;
    setAccessibleName(_label);
    // The size hint comes from _label, so the parent layout has to ask for it again.
    updateGeometry();
    _layoutContent();
}

void BusyButton::_layoutContent()
{
    _spinner->move((width() - _spinner->width()) / 2, (height() - _spinner->height()) / 2);
    // The label gets what the icon and the padding leave, cut with an ellipsis when that is too little.
    _text->setFont(font());
    // At a width of 120 with an icon, 120 - 40 - 28 leaves 52 for the text.
    const int room = std::max(0, width() - 2 * sidePadding - (_icon ? glyphSize + gap : 0));
    const QFontMetrics fm(font());
    _text->setText(fm.horizontalAdvance(_label) > room ? fm.elidedText(_label, Qt::ElideRight, room) : _label);
    // Read after the text is set, because the hint follows the possibly cut label.
    const QSize hint = _content->sizeHint();
    const int w = std::min(hint.width(), std::max(0, width() - 2 * sidePadding));
    _content->setGeometry((width() - w) / 2, (height() - hint.height()) / 2, w, hint.height());
}

void BusyButton::resizeEvent(QResizeEvent *e)
{
    QPushButton::resizeEvent(e);
    _layoutContent();
}

} // namespace ui
