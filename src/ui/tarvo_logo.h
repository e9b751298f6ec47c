#pragma once
#include <QPixmap>
#include <QWidget>

namespace ui {

// The product mark, `size` wide and 0.89 x size high; with the name, laid out left to right whatever the
// surrounding direction: the mark, then "Tarvo" over "تارفو".
class TarvoLogo : public QWidget {
    Q_OBJECT
public:
    struct Args {
        double size = 52;
        bool onDark = false;
        bool withName = false;
    };
    explicit TarvoLogo(Args args, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool withName() const { return _args.withName; }
    // The name in white, for dark backgrounds.
    void setOnDark(bool onDark);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QFont _latinFont() const;
    QFont _arabicFont() const;

    Args _args;
    QPixmap _mark;
};

} // namespace ui
