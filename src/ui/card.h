#pragma once
#include <QColor>
#include <QFrame>
#include <QMargins>
#include <functional>
#include <optional>

namespace ui {

// The flat rounded card: radius 18, a one-pixel border, no shadow, `inset` around its content. With onTap
// the whole card reacts to the pointer and runs the action on a click.
class Card : public QFrame {
    Q_OBJECT
public:
    struct Args {
        QWidget *child = nullptr;
        QMargins inset{16, 16, 16, 16};
        std::function<void()> onTap;
        std::optional<QColor> color;
        std::optional<QColor> borderColor;
    };
    explicit Card(Args args, QWidget *parent = nullptr);

    // The card's content, replacing the one before.
    void setChild(QWidget *child);
    QWidget *child() const { return _child; }

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    QWidget *_child = nullptr;
    std::function<void()> _onTap;
    bool _hover = false;
    bool _pressed = false;
};

} // namespace ui
