#pragma once
// One card of the inventory list: name, alert level and cost, the stock in its state's colour, edit mark.
#include "data/product.h"
#include "ui/card_paint.h"

#include <QColor>
#include <QStyledItemDelegate>

class QListView;

// What a product's stock card shows.
struct StockCardContent {
    QString name;
    QString detail; // "تنبيه عند " + min, and " • تكلفة " + cost when there is a cost
    QString stock;
    QColor stockColor; // red out, amber low, else green

    static StockCardContent of(const Product &p);
};

class StockCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit StockCardDelegate(QListView *view);

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QListView *_view;
    ui::WrappedHeights _names;
    ui::WrappedHeights _details;
};
