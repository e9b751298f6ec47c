#pragma once
// The selling screen, the home shell's section "pos": the catalogue as a searchable grid of tiles with
// category chips, the barcode scanner, and the place of the cart panel beside the grid (wide window) or in a
// bottom bar (narrow window). The sale in progress lives in its PosState, as long as the screen.
#include "data/product.h"
#include "features/pos/pos_state.h"

#include <QPointer>
#include <QWidget>

class AppServices;
class LabeledField;
class ProductGrid;
class QAction;
class QStackedLayout;
class QWindow;
namespace ui {
class ChoiceRow;
class EmptyState;
}

namespace ui {
class CatalogListModel;
class ProductFilterProxy;
} // namespace ui

class PosScreen : public QWidget {
    Q_OBJECT
public:
    explicit PosScreen(AppServices &services, QWidget *parent = nullptr);

    PosState &state() const { return *_state; }
    AppServices &services() const { return _services; }
    ProductGrid *grid() const { return _grid; }
    ui::ProductFilterProxy *shownProducts() const { return _proxy; }
    LabeledField *search() const { return _search; }
    ui::ChoiceRow *chips() const { return _chips; }
    QWidget *shiftNotice() const { return _shiftNotice; }
    // What the products area shows: the grid, or one of its empty states.
    enum class Content { grid, catalogLoading, catalogEmpty, noResults };
    Content content() const;

    // Where the cart goes: the 380-wide panel at the end of a wide window, and the bottom bar of a narrow
    // one (shown while the cart has lines). The screen shows the one that fits the width.
    QWidget *cartSide() const { return _cartSide; }
    QWidget *cartBar() const { return _cartBar; }
    bool wide() const;

    // The barcode scanner's reading of a key press on the window, given the key's time stamp in ms. True when
    // the key was used up (the Enter ending a scan).
    bool scannerKey(int key, const QString &text, quint64 at);
    // A scanned code: its product is added; an unknown code sounds the alert and shows the message.
    void scan(const QString &code);
    // Enter in the search box.
    void submitSearch();
    // Asks how many of a product to add (a tile pressed and held).
    void askAndAdd(const Product &p);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void _refresh();
    void _showContent();
    void _refreshChips();
    void _watchWindow();
    void _placeCart();
    bool _shown() const;

    AppServices &_services;
    PosState *_state;
    ui::CatalogListModel *_model;
    ui::ProductFilterProxy *_proxy;
    LabeledField *_search;
    QAction *_searchEnd;
    ui::ChoiceRow *_chips;
    QWidget *_shiftNotice;
    QStackedLayout *_content;
    ui::EmptyState *_loading;
    ui::EmptyState *_catalogEmpty;
    ui::EmptyState *_noResults;
    ProductGrid *_grid;
    QWidget *_cartSide;
    QWidget *_cartBar;
    QPointer<QWindow> _window;
    // The category and query the grid was last filtered by.
    bool _filterSet = false;
    QString _filteredCategory;
    QString _filteredQuery;
};
