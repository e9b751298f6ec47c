#pragma once
#include "data/product.h"
#include "data/product_search.h"

#include <QWidget>
#include <QCoroTask>
#include <optional>

class AppServices;
class LabeledField;
class QStackedLayout;
namespace ui {
class ChoiceRow;
class EmptyState;
}

namespace ui {
class CardListView;
class CatalogListModel;
class ProductFilterProxy;
} // namespace ui

// The products section: the catalogue's active products, searched and filtered by category, each card
// opening the product page; the page opens only while online.
class ProductsScreen : public QWidget {
    Q_OBJECT
public:
    explicit ProductsScreen(AppServices &services, QWidget *parent = nullptr);

    // The products the list shows now, in order.
    QList<Product> shown() const;
    // Whether a product passes the category and search filter.
    static bool passes(const Product &p, const QString &category, const QString &query);
    // The same over the product's search texts, with the query already in lower case.
    static bool matches(const Product &p, const ProductSearchKeys &keys, const QString &category,
                        const QString &query, const QString &lowerQuery);

    QString query() const { return _query; }
    QString category() const { return _category; }
    ui::ChoiceRow *chips() const { return _chips; }
    LabeledField *search() const { return _search; }
    ui::CardListView *list() const { return _list; }
    ui::ProductFilterProxy *shownProducts() const { return _proxy; }
    ui::EmptyState *empty() const { return _empty; }

private:
    void _refilter();
    void _showEmpty();
    void _rebuildChips();

    AppServices &_services;
    QString _query;
    QString _category = QStringLiteral("all");
    // What the list was last filtered by (none before the first filter).
    std::optional<QString> _filteredCategory;
    QString _filteredQuery;
    LabeledField *_search;
    ui::ChoiceRow *_chips;
    ui::CatalogListModel *_model;
    ui::ProductFilterProxy *_proxy;
    QStackedLayout *_pages;
    ui::CardListView *_list;
    ui::EmptyState *_empty;
};

// Opens the product page for a product (none: a new one) above the home shell and waits until it closes;
// offline it only says that the page needs the internet.
QCoro::Task<> openProductForm(QWidget *context, AppServices &services, std::optional<Product> product);
