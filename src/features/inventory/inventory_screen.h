#pragma once
#include "data/product.h"

#include <QWidget>
#include <QCoroTask>

class AppServices;
class LabeledField;
class QStackedLayout;
namespace ui {
class RebuildGate;
class ChoiceRow;
class StatTile;
}

namespace ui {
class CardListView;
class CatalogListModel;
class ProductFilterProxy;
} // namespace ui

// Stock states of a tracked product: out at or below 0, low up to its alert level, good above it.
enum class StockState { untracked, out, low, good };
StockState stockState(const Product &p);

// The inventory section: tracked products with their stock coloured by state, counts of low and out,
// filter and search, a stock adjustment per product (online only) and the movement log.
class InventoryScreen : public QWidget {
    Q_OBJECT
public:
    explicit InventoryScreen(AppServices &services, QWidget *parent = nullptr);

    // The tracked products the list shows now, lowest stock first.
    QList<Product> shown() const;
    QCoro::Task<> adjust(Product product);
    QCoro::Task<> openLogs();

    LabeledField *search() const { return _search; }
    ui::ChoiceRow *filter() const { return _filterRow; }
    QList<ui::StatTile *> tiles() const { return _tiles; }
    ui::CardListView *list() const { return _list; }
    ui::ProductFilterProxy *shownProducts() const { return _proxy; }

private:
    void _rebuild();
    void _refilter();

    AppServices &_services;
    QString _filter = QStringLiteral("all");
    QString _query;
    QStackedLayout *_stack;
    QWidget *_emptyPage;
    QWidget *_listPage;
    QWidget *_tileRow;
    QList<ui::StatTile *> _tiles;
    LabeledField *_search;
    ui::ChoiceRow *_filterRow;
    ui::CatalogListModel *_model;
    ui::ProductFilterProxy *_proxy;
    ui::CardListView *_list;
    ui::RebuildGate *_gate = nullptr;
};
