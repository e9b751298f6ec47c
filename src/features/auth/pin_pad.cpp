/*
 * Collects a PIN digit by digit from the on-screen keys or the keyboard and hands the full entry
 * over through the completed signal. Presses, removals, refusals and clears change the shared
 * digits and error, then call _showState, which picks the page of the slot and repaints the dots.
 * The dots keep no copy of that state but read it from the pad at each paint. A full pad takes no
 * more digits, so whoever receives completed has to call fail or clear before another entry can be
 * typed.
 */
#include "features/auth/pin_pad.h"

#include "ui/theme.h"
#include "ui/keypad.h"
#include "ui/number_text.h"
#include "ui/spinner.h"
#include "ui/theme_watch.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

namespace pin {
namespace {

// The row of dots: filled for each digit typed, drawn shifted by the shake.
class Dots : public QWidget {
public:
    explicit Dots(PinPad *pad) : QWidget(pad), _pad(pad) { setFixedHeight(36); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Theme &t = currentTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int d = 16, gap = 18;
        // Four dots of 16 and three gaps of 18 make 64 + 54 = 118; in a pad 318 wide the row
        // starts at 100, plus the shake.
        const int total = PinPad::length * d + (PinPad::length - 1) * gap;
        const qreal x0 = (width() - total) / 2.0 + PinPad::shakeOffset(_pad->shake());
        const qreal y = (height() - d) / 2.0;
        for (int i = 0; i < PinPad::length; ++i) {
            const QRectF r(x0 + i * (d + gap), y, d, d);
            if (i < _pad->digits().size()) {
                p.setPen(Qt::NoPen);
                p.setBrush(t.colors.primary);
            } else {
                p.setPen(QPen(t.colors.outlineVariant, 2));
                p.setBrush(Qt::NoBrush);
            }
            // The outline is 2 wide and centred on the edge, so pulling the circle in by 1 keeps
            // it whole inside its 16 square.
            p.drawEllipse(r.adjusted(1, 1, -1, -1));
        }
    }

private:
    PinPad *_pad;
};

} // namespace

PinPad::PinPad(QWidget *parent) : QWidget(parent)
{
    const Theme &t = currentTheme();
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    _dots = new Dots(this);
    col->addWidget(_dots);

    auto *slotBox = new QWidget(this);
    // The fixed height keeps the keypad from jumping when the spinner or an error appears.
    slotBox->setFixedHeight(t.px(40));
    _slot = new QStackedLayout(slotBox);
    auto *empty = new QWidget(slotBox);
    auto *spinnerBox = new QWidget(slotBox);
    auto *sl = new QVBoxLayout(spinnerBox);
    sl->setContentsMargins(0, 0, 0, 0);
    _spinner = new ui::Spinner(22, std::nullopt, spinnerBox);
    sl->addWidget(_spinner, 0, Qt::AlignCenter);
    _errorLabel = new QLabel(slotBox);
    _errorLabel->setObjectName(u"pinError"_s);
    _errorLabel->setProperty("errorText", true);
    _errorLabel->setAlignment(Qt::AlignCenter);
    _errorLabel->setWordWrap(true);
    // The order of these three calls sets the page numbers _showState uses: 0 empty, 1 spinner, 2
    // error.
    _slot->addWidget(empty);
    _slot->addWidget(spinnerBox);
    _slot->addWidget(_errorLabel);
    col->addWidget(slotBox);

    auto *keys = new ui::Keypad(this);
    connect(keys, &ui::Keypad::digitPressed, this, &PinPad::press);
    connect(keys, &ui::Keypad::backPressed, this, &PinPad::back);
    col->addWidget(keys);
    _showState();
}

std::optional<QString> PinPad::digitOf(const QString &text)
{
    if (text.size() != 1)
        return std::nullopt;
    if (const std::optional<int> d = ui::digitValue(text.at(0)))
        return QString::number(*d);
    return std::nullopt;
}

qreal PinPad::shakeOffset(qreal v)
{
    // Three full swings that die away: at 0.25 the offset is sin(1.5π) * 10 * 0.75 = -7.5, and it
    // is zero at both ends, so the dots come to rest centred.
    return std::sin(v * 6 * std::numbers::pi) * 10 * (1 - v);
}

void PinPad::setShake(qreal v)
{
    _shake = v;
    _dots->update();
}

void PinPad::setBusy(bool busy)
{
    _busy = busy;
    _showState();
}

void PinPad::press(const QString &digit)
{
    if (_busy || _digits.size() >= length)
        return;
    _digits += digit;
    _error.reset();
    _showState();
    // Emitted last, because a connected slot may clear the pad at once.
    if (_digits.size() == length)
        emit completed(_digits);
}

void PinPad::back()
{
    if (_busy || _digits.isEmpty())
        return;
    _digits.chop(1);
    _showState();
}

bool PinPad::handleKey(QKeyEvent *e)
{
    if (e->type() != QEvent::KeyPress)
        return false;
    if (const auto digit = digitOf(e->text())) {
        press(*digit);
        return true;
    }
    if (e->key() == Qt::Key_Backspace) {
        back();
        return true;
    }
    return false;
}

void PinPad::fail(const QString &text)
{
    // The shake carries the refusal.
    if (!_shakeAnim) {
        _shakeAnim = new QPropertyAnimation(this, "shake", this);
        _shakeAnim->setDuration(380);
        _shakeAnim->setStartValue(0.0);
        _shakeAnim->setEndValue(1.0);
    }
    // Starting a running animation does nothing, so it is stopped first; a second refusal within
    // the 380 ms then shakes from the beginning.
    _shakeAnim->stop();
    _shakeAnim->start();
    _error = text;
    _digits.clear();
    _showState();
}

void PinPad::clear()
{
    _digits.clear();
    _showState();
}

void PinPad::_showState()
{
    // Busy comes before the error, so an old refusal is hidden behind the spinner during a new
    // check.
    if (_busy)
        _slot->setCurrentIndex(1);
    else if (_error) {
        _errorLabel->setText(*_error);
        _slot->setCurrentIndex(2);
    } else
        _slot->setCurrentIndex(0);
    _dots->update();
}

} // namespace pin
