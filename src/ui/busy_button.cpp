#include "ui/busy_button.h"

#include "ui/spinner.h"
#include "ui/text.h"

#include <QResizeEvent>

BusyButton::BusyButton(Args args, QWidget *parent)
    : QPushButton(parent), _label(std::move(args.label)), _icon(args.icon)
{
    setSizePolicy(args.expand ? QSizePolicy::Expanding : QSizePolicy::Maximum, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    if (_icon)
        setIconSize({20, 20});
    _spinner = new Spinner(20, QColor(Qt::white), this);
    _spinner->hide();
    if (args.onPressed)
        connect(this, &QPushButton::clicked, this, [this, f = std::move(args.onPressed)] {
            if (!_busy)
                f();
        });
    _applyText();
    setBusy(args.busy);
}

void BusyButton::setBusy(bool busy)
{
    _busy = busy;
    setEnabled(!busy);
    setProperty("busy", busy);
    ui::repolish(this);
    _spinner->setVisible(busy);
    _spinner->move((width() - _spinner->width()) / 2, (height() - _spinner->height()) / 2);
    _applyText();
}

void BusyButton::_applyText()
{
    if (_busy) {
        setText(QString());
        setIcon(QIcon());
        return;
    }
    if (_icon)
        setIcon(icons::icon(*_icon, Qt::white, 20));
    // Too long a label is cut with an ellipsis rather than widening the button past its place.
    const int room = width() - 48 - (_icon ? 28 : 0);
    const bool laidOut = testAttribute(Qt::WA_Resized) && room > 0;
    setText(laidOut && fontMetrics().horizontalAdvance(_label) > room
                ? fontMetrics().elidedText(_label, Qt::ElideRight, room)
                : _label);
}

void BusyButton::resizeEvent(QResizeEvent *e)
{
    QPushButton::resizeEvent(e);
    _spinner->move((width() - _spinner->width()) / 2, (height() - _spinner->height()) / 2);
    _applyText();
}
