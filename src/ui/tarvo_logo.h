#pragma once
#include <QFuture>
#include <QPixmap>
#include <QWidget>
#include <optional>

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
    // Decodes the mark on a worker, once for the process: a start does it while the services open and its
    // first page is made, and shows that page once the mark is in, so the first page's logo (and the image
    // readers' first look-up, a few milliseconds) costs its first frame nothing.
    static QFuture<void> startDecodingMark();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool withName() const { return _args.withName; }
    // The name in white, for dark backgrounds.
    void setOnDark(bool onDark);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QSize _measure() const;
    // The name's faces, resolved against the widget's own font as a painter resolves what it is given: the
    // name is measured in the face it is drawn in, not in a second one of the same size.
    QFont _latinFont() const;
    QFont _arabicFont() const;

    Args _args;
    // Made at the first paint: a start makes its first page while the mark is still being decoded.
    QPixmap _mark;
    // The layouts ask for the size many times while the page is first laid out; the name's faces and
    // sizes never change, so it is measured once.
    mutable std::optional<QSize> _sizeHint;
};

} // namespace ui
