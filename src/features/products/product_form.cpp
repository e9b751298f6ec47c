/*
 * Fills a page from a product's stored row, lets the operator change it, and turns the widgets
 * back into a row that goes to the server and then into the catalogue. The constructor builds the
 * page from the stored values; save() validates, takes the values from row(), starts write() and
 * hands it to ui::finishSave. The chosen category, VAT category and exemption code live in
 * _category, _vat and _code and are not read back from the combo boxes, so a handler that answers
 * a choice must update them.
 */
#include "features/products/product_form.h"

#include "ui/layout.h"
#include "ui/number_text.h"

#include "app/app_services.h"
#include "core/api.h"
#include "data/record_fields.h"
#include "core/background.h"
#include "ui/theme.h"
#include "ui/shell_nav.h"
#include "services/product_catalog.h"
#include "ui/busy_button.h"
#include "ui/form_save.h"
#include "ui/labeled_field.h"
#include "ui/snack.h"
#include "ui/card.h"
#include "ui/text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

using ui::readNumber;

// A stored value as the field shows it: text as it is, a number without a needless fraction.
QString textForm(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    // Fifteen significant digits hide binary rounding: 12.50 shows as "12.5", and a stored 0.1 +
    // 0.2 as "0.3".
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 15);
    // Null, a missing key and other kinds of value give an empty text, so the fields of a new
    // product start blank.
    return QString();
}

QCheckBox *switchRow(const QString &text, bool on, QWidget *parent)
{
    auto *box = new QCheckBox(text, parent);
    // Set before a caller connects to toggled, so building the page runs no handler; a widget that
    // depends on the box needs its first state set by hand, as _addStock does.
    box->setChecked(on);
    box->setLayoutDirection(Qt::RightToLeft);
    return box;
}

} // namespace

// Filters one table and keeps its order, which matters: _chooseVat takes the first match as the
// default code, so zero starts at VATEX-SA-35 and exempt at VATEX-SA-29. The standard rate has no
// rows and gives an empty list.
QList<WordRow<VatCategory>> exemptionReasons(VatCategory category)
{
    static constexpr WordRow<VatCategory> reasons[] = {
        {VatCategory::exempt, u"VATEX-SA-29", u"الخدمات المالية المعفاة (المادة 29)"},
        {VatCategory::exempt, u"VATEX-SA-29-7", u"عقود التأمين على الحياة (المادة 29)"},
        {VatCategory::exempt, u"VATEX-SA-30", u"توريد العقارات السكنية المعفاة (المادة 30)"},
        {VatCategory::zero, u"VATEX-SA-35", u"الأدوية والمعدات الطبية (المادة 35)"},
        {VatCategory::zero, u"VATEX-SA-32", u"تصدير السلع (المادة 32)"},
        {VatCategory::zero, u"VATEX-SA-33", u"تصدير الخدمات (المادة 33)"},
        {VatCategory::zero, u"VATEX-SA-34-1", u"النقل الدولي للسلع (المادة 34)"},
        {VatCategory::zero, u"VATEX-SA-34-2", u"النقل الدولي للركاب (المادة 34)"},
        {VatCategory::zero, u"VATEX-SA-34-3", u"خدمات مرتبطة بالنقل الدولي للركاب (المادة 34)"},
        {VatCategory::zero, u"VATEX-SA-34-4", u"توريد وسائل النقل المؤهلة (المادة 34)"},
        {VatCategory::zero, u"VATEX-SA-34-5", u"خدمات مرتبطة بنقل السلع أو الركاب (المادة 34)"},
        {VatCategory::zero, u"VATEX-SA-36", u"المعادن المؤهلة (المادة 36)"},
        {VatCategory::zero, u"VATEX-SA-MLTRY", u"السلع العسكرية المؤهلة"},
        {VatCategory::outOfScope, u"VATEX-SA-OOS", u"خارج نطاق ضريبة القيمة المضافة"},
    };
    QList<WordRow<VatCategory>> out;
    for (const WordRow<VatCategory> &r : reasons)
        if (r.key == category)
            out.append(r);
    return out;
}

// The title is chosen before `product` is moved into _product, because the base class is
// initialised first. _category, _vat and _code must be set before the pieces are built, since the
// category list and _fillReasons select their items from them.
ProductForm::ProductForm(QWidget *context, AppServices &services, std::optional<Product> product, QJsonObject stored)
    : ui::FullPage(context, product ? u"تعديل المنتج"_s : u"منتج جديد"_s), _services(services),
      _product(std::move(product)), _r(std::move(stored))
{
    setObjectName(u"productForm"_s);
    _category = textOrNone(_stored("category_id"));
    _vat = _product ? _product->vatCategory : VatCategory::standard;
    _code = _product ? _product->vatExemptionCode : std::nullopt;

    QVBoxLayout *b = body();
    _addNames(b);
    _addPrices(b);
    _addCodes(b);
    _addCategoryList(b);
    b->addWidget(_vatCard());
    // Needs the widgets that _vatCard creates, so it can only run after it.
    _fillReasons();
    _addStock(b);
    // Only a stored false switches the box off; a missing key, as for a new product, leaves the
    // product active.
    _activeBox = switchRow(u"المنتج مفعّل"_s, _stored("is_active") != QJsonValue(false), this);
    b->addWidget(_activeBox);
    _addActions(context, b);
    b->addStretch(1);
}

QJsonValue ProductForm::_stored(const char *key) const
{
    // A missing key gives an undefined value, which equals neither true nor false. Callers rely on
    // this for their defaults: comparing with true makes a box start off, comparing against false
    // makes it start on.
    return _r.value(QLatin1String(key));
}

void ProductForm::_addNames(QVBoxLayout *b)
{
    _nameAr = new LabeledField({.label = u"الاسم بالعربي *"_s, .validator = [](const QString &t) -> std::optional<QString> {
                                    // Trimmed as in row(), so a name of spaces alone is refused
                                    // and not sent as an empty one.
                                    if (t.trimmed().isEmpty())
                                        return u"الاسم مطلوب"_s;
                                    return std::nullopt;
                                }},
                               this);
    _nameAr->setText(textOrNone(_stored("name_ar")).value_or(QString()));
    _nameEn = new LabeledField({.label = u"الاسم بالإنجليزي"_s}, this);
    _nameEn->setText(textOrNone(_stored("name")).value_or(QString()));
    b->addWidget(_nameAr);
    b->addWidget(_nameEn);
}

void ProductForm::_addPrices(QVBoxLayout *b)
{
    _price = new LabeledField({.label = u"سعر البيع *"_s,
                               .keyboard = LabeledField::Keyboard::decimal,
                               .ltr = true,
                               .validator = [](const QString &t) -> std::optional<QString> {
                                   const auto v = readNumber(t);
                                   // Zero is a valid price; a text that does not read as a number,
                                   // or a negative amount, is refused.
                                   if (!v || *v < 0)
                                       return u"سعر غير صحيح"_s;
                                   return std::nullopt;
                               }},
                              this);
    _price->setText(textForm(_stored("base_price")));
    // Empty is no cost; a text that does not read is refused, never sent as none over the stored cost.
    _cost = new LabeledField({.label = u"سعر التكلفة"_s,
                              .keyboard = LabeledField::Keyboard::decimal,
                              .ltr = true,
                              .validator = [](const QString &t) -> std::optional<QString> {
                                  if (!t.trimmed().isEmpty() && !readNumber(t))
                                      return u"تكلفة غير صحيحة"_s;
                                  return std::nullopt;
                              }},
                             this);
    _cost->setText(textForm(_stored("cost_price")));
    b->addWidget(ui::sideBySide(_price, _cost));

    const QJsonValue inclusive = _stored("tax_inclusive");
    // A new product starts as tax inclusive. An edited one is inclusive only when the row holds
    // true, so null or a missing key shows the box off.
    _inclusiveBox = switchRow(u"السعر شامل الضريبة"_s, _product ? inclusive == QJsonValue(true) : true, this);
    b->addWidget(_inclusiveBox);
}

void ProductForm::_addCodes(QVBoxLayout *b)
{
    _barcode = new LabeledField({.label = u"الباركود"_s, .ltr = true}, this);
    _barcode->setText(textOrNone(_stored("barcode")).value_or(QString()));
    _sku = new LabeledField({.label = u"رمز المنتج SKU"_s, .ltr = true}, this);
    _sku->setText(textOrNone(_stored("sku")).value_or(QString()));
    b->addWidget(ui::sideBySide(_barcode, _sku));
}

void ProductForm::_addCategoryList(QVBoxLayout *b)
{
    b->addWidget(ui::label(u"التصنيف"_s, textRole::labelLarge, this));
    _categoryList = new QComboBox(this);
    _categoryList->setObjectName(u"categoryList"_s);
    _categoryList->addItem(u"— بدون تصنيف —"_s, QVariant());
    // Index 0 is the "no category" item, so the first catalogue category sits at 1. If the
    // product's category is not among those listed, item 0 is shown but _category keeps the stored
    // id, and row() sends it until the operator picks an item.
    int shownCategory = 0;
    for (const ProductCategory &c : _services.catalog().categories()) {
        _categoryList->addItem(c.name, c.id);
        if (_category && c.id == *_category)
            shownCategory = _categoryList->count() - 1;
    }
    _categoryList->setCurrentIndex(shownCategory);
    // activated fires for the operator's choice only, not for setCurrentIndex, so showing the
    // stored category does not overwrite _category. The invalid QVariant of item 0 becomes no
    // category.
    connect(_categoryList, &QComboBox::activated, this, [this](int i) {
        const QVariant id = _categoryList->itemData(i);
        _category = id.isValid() ? std::optional<QString>(id.toString()) : std::nullopt;
    });
    b->addWidget(_categoryList);
}

// The category and, for any but the standard rate, the authority's reason.
QWidget *ProductForm::_vatCard()
{
    auto *vatBody = new QWidget;
    auto *vatCol = new QVBoxLayout(vatBody);
    vatCol->setContentsMargins(0, 0, 0, 0);
    vatCol->setSpacing(10);
    vatCol->addWidget(ui::label(u"ضريبة القيمة المضافة"_s, textRole::titleSmall, vatBody));
    _vatList = new QComboBox(vatBody);
    _vatList->setObjectName(u"vatList"_s);
    for (const VatCategoryRow &c : vatCategories)
        _vatList->addItem(c.label.toString(), c.word.toString());
    // Each item carries its category's word as data, which is turned back into the category here.
    // With activated, the setCurrentIndex in _fillReasons does not call _chooseVat again and reset
    // the code.
    connect(_vatList, &QComboBox::activated, this,
            [this](int i) { _chooseVat(vatCategoryOf(_vatList->itemData(i).toString(), std::nullopt)); });
    vatCol->addWidget(_vatList);
    _reasonBox = new QWidget(vatBody);
    auto *reasonCol = new QVBoxLayout(_reasonBox);
    reasonCol->setContentsMargins(0, 0, 0, 0);
    reasonCol->addWidget(ui::label(u"السبب (رمز الهيئة) *"_s, textRole::labelLarge, _reasonBox));
    _reasonList = new QComboBox(_reasonBox);
    _reasonList->setObjectName(u"reasonList"_s);
    // Sizes the list by the minimum length of 10 characters and not by its longest reason, which
    // would widen the page; the full text is in each item's tooltip.
    _reasonList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    _reasonList->setMinimumContentsLength(10);
    connect(_reasonList, &QComboBox::activated, this, [this](int i) { _code = _reasonList->itemData(i).toString(); });
    reasonCol->addWidget(_reasonList);
    auto *warn = ui::label(u"تأكد إن الصنف فعلاً يستحق هذا الإعفاء — الاختيار الخاطئ يعرّض المنشأة لغرامات. "
                             "المطاعم والمحلات العادية: كل أصنافها 15%."_s,
                           textRole::labelLarge, _reasonBox);
    warn->setStyleSheet(u"color: %1;"_s.arg(tone::amber.name()));
    reasonCol->addWidget(warn);
    vatCol->addWidget(_reasonBox);
    // The tone's blue at alpha 20 of 255, about 8% opaque, gives a light tint. The constructor
    // places the returned card in the page.
    return new ui::Card({.child = vatBody, .color = QColor(tone::blue.red(), tone::blue.green(), tone::blue.blue(), 20)}, this);
}

void ProductForm::_addStock(QVBoxLayout *b)
{
    _trackBox = switchRow(u"تتبع المخزون"_s, _stored("track_inventory") == QJsonValue(true), this);
    b->addWidget(_trackBox);
    auto *trackNote = ui::label(u"الكمية تنقص مع كل بيع وتنبهك قبل النفاد"_s, textRole::bodySmall, this);
    ui::setMuted(trackNote);
    b->addWidget(trackNote);
    _minStock = new LabeledField({.label = u"تنبيه عند وصول الكمية إلى"_s, .keyboard = LabeledField::Keyboard::number, .ltr = true},
                                 this);
    const QString minText = textForm(_stored("min_stock_alert"));
    // 5 is the limit when none is stored, the same fallback row() uses for a text that does not
    // read.
    _minStock->setText(minText.isEmpty() ? u"5"_s : minText);
    // toggled reports only later changes, so the first visibility is set here. Hiding the field
    // does not clear it: row() still sends its value when tracking is off.
    _minStock->setVisible(_trackBox->isChecked());
    connect(_trackBox, &QCheckBox::toggled, _minStock, &QWidget::setVisible);
    b->addWidget(_minStock);
}

// The save button and, for a product the operator may restock, the way to the inventory section.
void ProductForm::_addActions(QWidget *context, QVBoxLayout *b)
{
    _saveButton = new ui::BusyButton({.label = u"حفظ"_s,
                                  .onPressed = [this] { background::spawn(u"product save"_s, this, [this] { return save(); }); },
                                  .icon = icons::save,
                                  .expand = true},
                                 this);
    _saveButton->setObjectName(u"saveProduct"_s);
    b->addWidget(_saveButton);

    // Returning here leaves _toInventory null, so inventoryButton() gives null for a new product
    // or an operator without that section.
    if (!_product || !ui::canSection(context, u"inventory"_s))
        return;
    _toInventory = new QPushButton(u"تعديل الكمية من قسم المخزون"_s, this);
    _toInventory->setObjectName(u"toInventory"_s);
    _toInventory->setProperty("variant", u"text"_s);
    // The page covers the shell: close it so the inventory section is seen.
    connect(_toInventory, &QPushButton::clicked, this, [this] {
        // The window is taken before reject() closes the page, as the shell is looked up from it
        // afterwards. Edits on the page are not saved on this way out.
        QWidget *win = window();
        reject();
        ui::ShellNav::go(win, u"inventory"_s);
    });
    b->addWidget(_toInventory);
}

void ProductForm::_chooseVat(VatCategory category)
{
    _vat = category;
    const auto reasons = exemptionReasons(_vat);
    // The old code belongs to the old category, so it is replaced: none for the standard rate,
    // otherwise the new category's first reason.
    _code = _vat == VatCategory::standard || reasons.isEmpty() ? std::nullopt
                                                                : std::optional<QString>(reasons.first().word.toString());
    _fillReasons();
}

void ProductForm::_fillReasons()
{
    // Found by the word that _vatCard stored as item data, so both must use the same words.
    _vatList->setCurrentIndex(_vatList->findData(vatCategoryWord(_vat)));
    _reasonList->clear();
    // Adding to an empty combo box selects its first item by itself, so the index is set
    // explicitly after the loop. With zero and VATEX-SA-33 it is 2; with no code, or one not
    // listed, -1 shows nothing selected and _code stays as it was.
    int shown = -1;
    for (const WordRow<VatCategory> &reason : exemptionReasons(_vat)) {
        const QString label = reason.label.toString();
        _reasonList->addItem(label, reason.word.toString());
        _reasonList->setItemData(_reasonList->count() - 1, label, Qt::ToolTipRole);
        if (_code && *_code == reason.word)
            shown = _reasonList->count() - 1;
    }
    _reasonList->setCurrentIndex(shown);
    _reasonBox->setVisible(_vat != VatCategory::standard);
}

// Reads the widgets as they are and checks nothing, so it can be called at any time; save()
// validates first, which keeps the price fallback of 0 from standing in for an unreadable text.
QJsonObject ProductForm::row() const
{
    const QString nameAr = _nameAr->text().trimmed();
    const QString nameEn = _nameEn->text().trimmed();
    const auto cost = readNumber(_cost->text());
    const auto minStock = readNumber(_minStock->text());
    const bool standard = _vat == VatCategory::standard;
    QJsonObject r;
    r.insert(u"name_ar"_s, nameAr);
    // A blank English name takes the Arabic one, so `name` is filled whenever the Arabic name is.
    r.insert(u"name"_s, nameEn.isEmpty() ? nameAr : nameEn);
    r.insert(u"base_price"_s, readNumber(_price->text()).value_or(0));
    r.insert(u"cost_price"_s, cost ? QJsonValue(*cost) : QJsonValue(QJsonValue::Null));
    r.insert(u"barcode"_s, textOrNull(_barcode->text()));
    r.insert(u"sku"_s, textOrNull(_sku->text()));
    r.insert(u"category_id"_s, _category ? QJsonValue(*_category) : QJsonValue(QJsonValue::Null));
    r.insert(u"tax_inclusive"_s, _inclusiveBox->isChecked());
    r.insert(u"track_inventory"_s, _trackBox->isChecked());
    r.insert(u"min_stock_alert"_s, minStock.value_or(5));
    r.insert(u"is_active"_s, _activeBox->isChecked());
    r.insert(u"vat_category"_s, vatCategoryWord(_vat));
    // The code and the rate follow the category: standard sends a null code and 15, any other
    // category sends its code and 0.
    r.insert(u"vat_exemption_code"_s, standard || !_code ? QJsonValue(QJsonValue::Null) : QJsonValue(*_code));
    r.insert(u"tax_rate"_s, standard ? 15 : 0);
    return r;
}

bool ProductForm::_validate()
{
    // Each result is taken before they are combined: calling validate() inside the && would stop
    // at the first failure and leave the later fields unchecked.
    const bool name = _nameAr->validate();
    const bool price = _price->validate();
    const bool cost = _cost->validate();
    return name && price && cost;
}

QCoro::Task<> ProductForm::save()
{
    // A second call while a save is running does nothing, so a double press does not add the
    // product twice.
    if (_saveButton->busy())
        co_return;
    if (!_validate())
        co_return;
    // The reason list has no validator of its own, so a missing code is caught here. It can happen
    // when a stored product is off the standard rate without a code.
    if (_vat != VatCategory::standard && !_code) {
        showSnack(this, u"اختر سبب الإعفاء أو النسبة الصفرية"_s, true);
        co_return;
    }
    // No id means a new product; the same value picks the closing message below.
    const std::optional<QString> id = _product ? std::optional<QString>(_product->id) : std::nullopt;
    // Named, not temporaries of the co_await expression (GCC 12 destroys those twice).
    QCoro::Task<ActionResult> call = write(&_services.api(), &_services.catalog(), row(), id);
    const QString done = id ? u"تم حفظ المنتج"_s : u"تمت إضافة المنتج"_s;
    co_await ui::finishSave(this, _saveButton, std::move(call), done);
}

// Static, with the row and id taken by value: the coroutine's frame owns them and reads nothing
// from the form after a wait. The api and the catalogue are plain pointers and must outlive the
// call.
QCoro::Task<ActionResult> ProductForm::write(Api *api, ProductCatalog *catalog, QJsonObject values,
                                                       std::optional<QString> id)
{
    const QString table = u"products"_s;
    const std::optional<QJsonObject> saved = co_await api->save(table, std::move(values), std::move(id));
    // Merges the row the server returned, not the one sent. Without a returned row, or with an
    // empty one, the catalogue is left as it is and the result is the same.
    if (saved && !saved->isEmpty())
        co_await catalog->upsertProduct(*saved);
    co_return ActionResult();
}
