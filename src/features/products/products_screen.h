#pragma once
#include "data/product.h"

#include <QWidget>
#include <QCoroTask>
#include <optional>

class AppServices;
class ChoiceRow;
class LabeledField;
class QVBoxLayout;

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

    QString query() const { return _query; }
    QString category() const { return _category; }
    ChoiceRow *chips() const { return _chips; }
    LabeledField *search() const { return _search; }

private:
    void _rebuild();
    void _rebuildChips();

    AppServices &_services;
    QString _query;
    QString _category = QStringLiteral("all");
    LabeledField *_search;
    ChoiceRow *_chips;
    QVBoxLayout *_list;
};

// Opens the product page for a product (none: a new one) above the home shell and waits until it closes;
// offline it only says that the page needs the internet.
QCoro::Task<> openProductForm(QWidget *context, AppServices &services, std::optional<Product> product);
