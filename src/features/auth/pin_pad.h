#pragma once
#include <QString>
#include <QWidget>
#include <optional>

class QKeyEvent;
class QLabel;
class QPropertyAnimation;
class QStackedLayout;
namespace ui {
class Spinner;
}

namespace pin {

// The entry of a four-digit PIN: the dots (shaken on a refusal), a slot for the spinner or the error,
// and the keypad, always left to right. Digits also come from the keyboard (handleKey).
class PinPad : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal shake READ shake WRITE setShake)
public:
    static constexpr int length = 4;

    explicit PinPad(QWidget *parent = nullptr);

    QString digits() const { return _digits; }
    bool busy() const { return _busy; }
    std::optional<QString> error() const { return _error; }
    void setBusy(bool busy);

    // Adds a digit ("0".."9"); nothing while busy or full. Clears the error; the fourth digit emits
    // completed with the entry.
    void press(const QString &digit);
    // Removes the last digit; nothing while busy or empty.
    void back();
    // A key-down with a digit of any set ui::digitValue reads presses it, Backspace goes back; true when taken.
    bool handleKey(QKeyEvent *e);
    // A refusal: the dots shake, the text shows under them, the entry is cleared.
    void fail(const QString &text);
    void clear();

    // The Western digit of a key's text when it is exactly one digit of any set ui::digitValue reads.
    static std::optional<QString> digitOf(const QString &text);
    // The sideways offset of the dots at v (0..1) of the shake.
    static qreal shakeOffset(qreal v);

    qreal shake() const { return _shake; }
    void setShake(qreal v);
    QPropertyAnimation *shakeAnimation() const { return _shakeAnim; }

signals:
    void completed(QString pin);

private:
    void _showState();

    QString _digits;
    bool _busy = false;
    std::optional<QString> _error;
    qreal _shake = 0;
    QWidget *_dots;
    QStackedLayout *_slot;
    ui::Spinner *_spinner;
    QLabel *_errorLabel;
    QPropertyAnimation *_shakeAnim = nullptr;
};

} // namespace pin
