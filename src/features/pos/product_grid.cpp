/*
 * Lays the products of the view's model out as tiles that fill the width, and turns mouse input
 * into taps and holds. A press records the tile and starts a timer; whichever comes first, timeout
 * or release on the same tile, decides between longPressed() and tapped(). Cart and highlight
 * changes start per-product animations kept in two hashes, which scaleOf() and inCartBlendOf()
 * read, falling back to the resting value when none runs. A finished picture load repaints the
 * viewport.
 */
#include "features/pos/product_grid.h"

#include "features/pos/product_images.h"
#include "features/pos/product_tile_delegate.h"
#include "ui/catalog_list_model.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr int highlightMs = 160;
constexpr int frameMs = 200;
constexpr double highlightScale = 0.95;

} // namespace

int ProductGrid::columnsFor(int width)
{
    // Whole steps only: 1000 wide gives 6 columns, while 200 gives 1 and is raised to 2.
    return std::clamp(width / tileStep, 2, 8);
}

ProductGrid::ProductGrid(QWidget *parent) : QListView(parent), _images(new ProductImages(this))
{
    setObjectName(u"productGrid"_s);
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setSpacing(0);
    // Items are laid out 256 at a time with the event loop running in between, so a long catalogue
    // does not block the window.
    setLayoutMode(QListView::Batched);
    setBatchSize(256);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setDragEnabled(false);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(u"QListView { background: transparent; border: none; }"_s);
    setCursor(Qt::PointingHandCursor);
    setItemDelegate(new ProductTileDelegate(this));
    _longPress.setSingleShot(true);
    _longPress.setInterval(longPressMs);
    // The index is persistent, so it follows its row through model changes and turns invalid if
    // the row goes away during the hold.
    connect(&_longPress, &QTimer::timeout, this, [this] {
        if (!_pressed.isValid())
            return;
        _longFired = true;
        emit longPressed(productAt(_pressed.row()));
    });
    connect(_images, &ProductImages::loaded, viewport(), qOverload<>(&QWidget::update));
    _relayout();
}

const Product &ProductGrid::productAt(int row) const
{
    return ui::productAt(model()->index(row, 0));
}

void ProductGrid::setInCart(const QHash<QString, int> &inCart)
{
    // Frames change colour when a product comes into the cart or leaves it.
    QList<std::pair<QString, double>> flips;
    // The blend is read before _inCart is replaced, since inCartBlendOf() falls back to it. A
    // product missing from a hash counts as 0, so 0 to 1 flips the frame but 2 to 3 does not.
    const auto check = [&](const QString &id) {
        if ((_inCart.value(id) >= 1) != (inCart.value(id) >= 1))
            flips.append({id, inCartBlendOf(id)});
    };
    for (auto it = inCart.begin(); it != inCart.end(); ++it)
        check(it.key());
    for (auto it = _inCart.begin(); it != _inCart.end(); ++it)
        if (!inCart.contains(it.key()))
            check(it.key());
    _inCart = inCart;
    for (const auto &[id, from] : flips)
        _animate(_blends, id, from, _inCart.value(id) >= 1 ? 1 : 0, frameMs);
    viewport()->update();
}

void ProductGrid::setHighlighted(const std::optional<QString> &id)
{
    if (id == _highlighted)
        return;
    const std::optional<QString> was = _highlighted;
    // Both scales are taken while _highlighted still holds the old product; read later, the
    // resting values would already be the new ones and the tiles would jump.
    const double wasScale = was ? scaleOf(*was) : 1;
    const double nextScale = id ? scaleOf(*id) : 1;
    _highlighted = id;
    if (was)
        _animate(_scales, *was, wasScale, 1, highlightMs);
    if (id)
        _animate(_scales, *id, nextScale, highlightScale, highlightMs);
    viewport()->update();
}

double ProductGrid::scaleOf(const QString &id) const
{
    if (const QVariantAnimation *a = _scales.value(id))
        return a->currentValue().toDouble();
    return _highlighted == id ? highlightScale : 1.0;
}

double ProductGrid::inCartBlendOf(const QString &id) const
{
    if (const QVariantAnimation *a = _blends.value(id))
        return a->currentValue().toDouble();
    return _inCart.value(id) >= 1 ? 1.0 : 0.0;
}

void ProductGrid::_animate(QHash<QString, QVariantAnimation *> &running, const QString &id, double from, double to,
                           int ms)
{
    // An animation under way is replaced, not queued; callers pass its current value as from, so
    // the tile turns round smoothly in mid-course. With equal ends nothing runs and the resting
    // value applies.
    if (QVariantAnimation *old = running.take(id))
        old->deleteLater();
    if (from == to)
        return;
    auto *a = new QVariantAnimation(this);
    a->setStartValue(from);
    a->setEndValue(to);
    a->setDuration(ms);
    a->setEasingCurve(QEasingCurve::InOutCubic);
    connect(a, &QVariantAnimation::valueChanged, viewport(), qOverload<>(&QWidget::update));
    connect(a, &QVariantAnimation::finished, this, [this, &running, id, a] {
        // A replaced animation may still finish before its deferred deletion; the comparison keeps
        // it from removing its successor.
        if (running.value(id) == a)
            running.remove(id);
        a->deleteLater();
        viewport()->update();
    });
    running.insert(id, a);
    a->start();
}

void ProductGrid::resizeEvent(QResizeEvent *e)
{
    QListView::resizeEvent(e);
    _relayout();
}

void ProductGrid::_relayout()
{
    // The scroll bar stays, so that its coming and going cannot change the tiles' size and with it whether
    // it is needed.
    const int width = std::max(1, viewport()->width());
    _columns = columnsFor(width);
    // A pixel to spare: the view wraps a row that would end exactly at its edge.
    const int cellWidth = std::max(1, (width - 1) / _columns);
    // The gap is part of the cell: a viewport 1000 wide has 6 columns, cells of 999 / 6 = 166,
    // tiles 156 wide and 190 high, and so cells 200 high.
    const int tileWidth = cellWidth - spacing;
    const int cellHeight = int(std::lround(tileWidth / aspect)) + spacing;
    const QSize cell(cellWidth, cellHeight);
    if (gridSize() != cell)
        setGridSize(cell);
}

void ProductGrid::mousePressEvent(QMouseEvent *e)
{
    _longFired = false;
    // Another button leaves the index invalid, which rules out both a hold and a tap.
    _pressed = e->button() == Qt::LeftButton ? indexAt(e->position().toPoint()) : QModelIndex();
    if (_pressed.isValid())
        _longPress.start();
    QListView::mousePressEvent(e);
}

void ProductGrid::mouseMoveEvent(QMouseEvent *e)
{
    // Leaving the tile cancels the press for good; coming back before the release does not revive
    // it.
    if (_pressed.isValid() && indexAt(e->position().toPoint()) != _pressed) {
        _longPress.stop();
        _pressed = QModelIndex();
    }
    QListView::mouseMoveEvent(e);
}

void ProductGrid::mouseReleaseEvent(QMouseEvent *e)
{
    _longPress.stop();
    const QModelIndex at = indexAt(e->position().toPoint());
    // Worked out before the press state is cleared below. A hold that has fired suppresses the
    // tap, so one press never gives both signals.
    const bool tap = !_longFired && _pressed.isValid() && at == _pressed && e->button() == Qt::LeftButton;
    _pressed = QModelIndex();
    _longFired = false;
    QListView::mouseReleaseEvent(e);
    if (tap)
        emit tapped(productAt(at.row()));
}
