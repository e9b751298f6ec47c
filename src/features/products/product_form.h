#pragma once
#include "core/action_result.h"
#include "data/product.h"
#include "ui/full_page.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QCoroTask>
#include <optional>

class Api;
class AppServices;
class ProductCatalog;
class LabeledField;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;
namespace ui {
class BusyButton;
}

// The authority's exemption and zero-rating reasons of a category (the code as the word, its label); the
// first is the default.
QList<WordRow<VatCategory>> exemptionReasons(VatCategory category);

// The product page: adds a product or edits one on the server's table and merges the saved row into the
// catalogue. Stock is never edited here (the inventory section does that).
class ProductForm : public ui::FullPage {
    Q_OBJECT
public:
    // `stored`: the product's row as stored, which the page starts from (empty for a new product).
    ProductForm(QWidget *context, AppServices &services, std::optional<Product> product, QJsonObject stored);

    // The save button's action: validates, writes, merges, closes with a message.
    QCoro::Task<> save();
    // The row the page would send now.
    QJsonObject row() const;

    LabeledField *nameAr() const { return _nameAr; }
    LabeledField *nameEn() const { return _nameEn; }
    LabeledField *price() const { return _price; }
    LabeledField *cost() const { return _cost; }
    LabeledField *barcode() const { return _barcode; }
    LabeledField *sku() const { return _sku; }
    LabeledField *minStock() const { return _minStock; }
    QCheckBox *inclusive() const { return _inclusiveBox; }
    QCheckBox *track() const { return _trackBox; }
    QCheckBox *active() const { return _activeBox; }
    QComboBox *categoryList() const { return _categoryList; }
    QComboBox *vatList() const { return _vatList; }
    QComboBox *reasonList() const { return _reasonList; }
    QPushButton *inventoryButton() const { return _toInventory; }
    ui::BusyButton *saveButton() const { return _saveButton; }
    const std::optional<QString> &code() const { return _code; }
    VatCategory vat() const { return _vat; }

private:
    // The stored row's value under a key (empty for a new product).
    QJsonValue _stored(const char *key) const;
    // The form's pieces, top to bottom.
    void _addNames(QVBoxLayout *b);
    void _addPrices(QVBoxLayout *b);
    void _addCodes(QVBoxLayout *b);
    void _addCategoryList(QVBoxLayout *b);
    QWidget *_vatCard();
    void _addStock(QVBoxLayout *b);
    void _addActions(QWidget *context, QVBoxLayout *b);
    void _chooseVat(VatCategory category);
    void _fillReasons();
    bool _validate();
    // The save's call: inserts or updates the row and merges what the server saved into the catalogue.
    static QCoro::Task<ActionResult> write(Api *api, ProductCatalog *catalog, QJsonObject values,
                                           std::optional<QString> id);

    AppServices &_services;
    std::optional<Product> _product;
    QJsonObject _r;
    std::optional<QString> _category;
    VatCategory _vat = VatCategory::standard;
    std::optional<QString> _code;

    LabeledField *_nameAr;
    LabeledField *_nameEn;
    LabeledField *_price;
    LabeledField *_cost;
    LabeledField *_barcode;
    LabeledField *_sku;
    LabeledField *_minStock;
    QCheckBox *_inclusiveBox;
    QCheckBox *_trackBox;
    QCheckBox *_activeBox;
    QComboBox *_categoryList;
    QComboBox *_vatList;
    QWidget *_reasonBox;
    QComboBox *_reasonList;
    QPushButton *_toInventory = nullptr;
    ui::BusyButton *_saveButton;
};
