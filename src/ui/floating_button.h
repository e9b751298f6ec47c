#pragma once
#include "ui/icons.h"

#include <QPushButton>
#include <functional>

namespace ui {

// The extended floating action button: icon and label on a raised pill that keeps to the bottom end corner
// of its parent (bottom left in the Arabic layout), 16 from the edges.
class FloatingButton : public QPushButton {
    Q_OBJECT
public:
    FloatingButton(const QString &label, icons::Glyph icon, std::function<void()> onPressed, QWidget *parent);

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void _place();
};

} // namespace ui
