#pragma once
// The till's grid of product tiles: a list view in icon mode over the filtered catalogue, as many columns as
// the width holds at 150 each (2 to 8), 10 between tiles, tiles 0.82 as wide as high. A click adds one, a press
// held asks how many. It shows which products are in the cart and highlights the last one added.
#include "data/product.h"

#include <QHash>
#include <QListView>
#include <QPointer>
#include <QTimer>
#include <optional>

class ProductImages;
class QVariantAnimation;

class ProductGrid : public QListView {
    Q_OBJECT
public:
    static constexpr int tileStep = 150;
    static constexpr int spacing = 10;
    static constexpr double aspect = 0.82;
    static constexpr int longPressMs = 500;

    // Columns for an area of that width: width / 150, held between 2 and 8.
    static int columnsFor(int width);

    explicit ProductGrid(QWidget *parent = nullptr);

    int columns() const { return _columns; }
    ProductImages &images() const { return *_images; }

    // Product id -> quantity shown on its badge.
    void setInCart(const QHash<QString, int> &inCart);
    int inCart(const QString &id) const { return _inCart.value(id); }
    void setHighlighted(const std::optional<QString> &id);
    const std::optional<QString> &highlighted() const { return _highlighted; }

    // How a tile is drawn now, animations included: its scale, and how far its frame shows "in the cart"
    // (0 to 1).
    double scaleOf(const QString &id) const;
    double inCartBlendOf(const QString &id) const;
    // An animation of a tile is running (screenshots wait for the end).
    bool animating() const { return !_scales.isEmpty() || !_blends.isEmpty(); }

    // The product of a row of the view's model.
    const Product &productAt(int row) const;

signals:
    void tapped(const Product &p);
    void longPressed(const Product &p);

protected:
    void resizeEvent(QResizeEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;

private:
    void _relayout();
    void _animate(QHash<QString, QVariantAnimation *> &running, const QString &id, double from, double to, int ms);

    ProductImages *_images;
    int _columns = 2;
    QHash<QString, int> _inCart;
    std::optional<QString> _highlighted;
    QHash<QString, QVariantAnimation *> _scales;
    QHash<QString, QVariantAnimation *> _blends;
    QTimer _longPress;
    QPersistentModelIndex _pressed;
    bool _longFired = false;
};
