/*
 * A square widget of fixed size that animates itself, so its owner needs only to show or hide it.
 */
#pragma once
#include <QColor>
#include <QTimer>
#include <QWidget>
#include <optional>

namespace ui {

// The small circular progress indicator; runs while shown.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(int size = 22, std::optional<QColor> color = std::nullopt, QWidget *parent = nullptr);

    QSize sizeHint() const override { return {_size, _size}; }
    void setColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    int _size;
    // Empty means the theme's primary colour, looked up at each paint.
    std::optional<QColor> _color;
    int _angle = 0;
    QTimer _timer;
};

} // namespace ui
