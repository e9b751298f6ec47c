#pragma once
#include <QString>
#include <QWidget>

namespace ui {

// A digit keypad: 1 2 3 / 4 5 6 / 7 8 9 / -, 0, backspace, left to right whatever the interface direction.
// Its keys take no keyboard focus, so the screen that holds it keeps the keyboard.
class Keypad : public QWidget {
    Q_OBJECT
public:
    explicit Keypad(QWidget *parent = nullptr);

signals:
    void digitPressed(QString digit); // "0".."9"
    void backPressed();
};

} // namespace ui
