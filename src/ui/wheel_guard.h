#pragma once
#include <QObject>

namespace ui {

// Application-wide: a drop-down or spin box takes the mouse wheel only while it has the focus; otherwise the
// wheel goes on to what holds it (the page scrolls) instead of changing a value the user never meant to touch.
// The wheel no longer gives such a control the focus either.
class WheelGuard : public QObject {
public:
    explicit WheelGuard(QObject *parent = nullptr);
    ~WheelGuard() override;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;
};

} // namespace ui
