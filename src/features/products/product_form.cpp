#include "features/products/product_form.h"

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
#include "ui/t_card.h"
#include "ui/text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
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
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 15);
    return QString();
}

QCheckBox *switchRow(const QString &text, bool on, QWidget *parent)
{
    auto *box = new QCheckBox(text, parent);
    box->setChecked(on);
    box->setLayoutDirection(Qt::RightToLeft);
    return box;
}

QWidget *sideBySide(QWidget *a, QWidget *b)
{
    auto *w = new QWidget;
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(a, 1);
    row->addWidget(b, 1);
    return w;
}

} // namespace

const QList<std::pair<QString, QString>> &vatCategoryLabels()
{
    static const QList<std::pair<QString, QString>> table = {
        {u"S"_s, u"خاضع للضريبة 15%"_s},
        {u"Z"_s, u"نسبة صفرية 0%"_s},
        {u"E"_s, u"معفى من الضريبة"_s},
        {u"O"_s, u"خارج نطاق الضريبة"_s},
    };
    return table;
}

QList<std::pair<QString, QString>> exemptionReasons(const QString &category)
{
    static const QList<std::tuple<const char *, const char *, const char *>> table = {
        {"E", "VATEX-SA-29", "الخدمات المالية المعفاة (المادة 29)"},
        {"E", "VATEX-SA-29-7", "عقود التأمين على الحياة (المادة 29)"},
        {"E", "VATEX-SA-30", "توريد العقارات السكنية المعفاة (المادة 30)"},
        {"Z", "VATEX-SA-35", "الأدوية والمعدات الطبية (المادة 35)"},
        {"Z", "VATEX-SA-32", "تصدير السلع (المادة 32)"},
        {"Z", "VATEX-SA-33", "تصدير الخدمات (المادة 33)"},
        {"Z", "VATEX-SA-34-1", "النقل الدولي للسلع (المادة 34)"},
        {"Z", "VATEX-SA-34-2", "النقل الدولي للركاب (المادة 34)"},
        {"Z", "VATEX-SA-34-3", "خدمات مرتبطة بالنقل الدولي للركاب (المادة 34)"},
        {"Z", "VATEX-SA-34-4", "توريد وسائل النقل المؤهلة (المادة 34)"},
        {"Z", "VATEX-SA-34-5", "خدمات مرتبطة بنقل السلع أو الركاب (المادة 34)"},
        {"Z", "VATEX-SA-36", "المعادن المؤهلة (المادة 36)"},
        {"Z", "VATEX-SA-MLTRY", "السلع العسكرية المؤهلة"},
        {"O", "VATEX-SA-OOS", "خارج نطاق ضريبة القيمة المضافة"},
    };
    QList<std::pair<QString, QString>> out;
    for (const auto &[cat, code, label] : table)
        if (category == QLatin1String(cat))
            out.append({QString::fromLatin1(code), QString::fromUtf8(label)});
    return out;
}

ProductForm::ProductForm(QWidget *context, AppServices &services, std::optional<Product> product)
    : ui::FullPage(context, product ? u"تعديل المنتج"_s : u"منتج جديد"_s), _services(services),
      _product(std::move(product))
{
    setObjectName(u"productForm"_s);
    _r = _product ? _product->json() : QJsonObject();
    const auto val = [this](const char *k) { return _r.value(QLatin1String(k)); };
    _category = toS(val("category_id"));
    _vat = _product ? _product->vatCategory : u"S"_s;
    _code = _product ? _product->vatExemptionCode : std::nullopt;

    QVBoxLayout *b = body();
    _nameAr = new LabeledField({.label = u"الاسم بالعربي *"_s, .validator = [](const QString &t) -> std::optional<QString> {
                                    if (t.trimmed().isEmpty())
                                        return u"الاسم مطلوب"_s;
                                    return std::nullopt;
                                }},
                               this);
    _nameAr->setText(toS(val("name_ar")).value_or(QString()));
    _nameEn = new LabeledField({.label = u"الاسم بالإنجليزي"_s}, this);
    _nameEn->setText(toS(val("name")).value_or(QString()));
    b->addWidget(_nameAr);
    b->addWidget(_nameEn);

    _price = new LabeledField({.label = u"سعر البيع *"_s,
                               .keyboard = LabeledField::Keyboard::decimal,
                               .ltr = true,
                               .validator = [](const QString &t) -> std::optional<QString> {
                                   const auto v = readNumber(t);
                                   if (!v || *v < 0)
                                       return u"سعر غير صحيح"_s;
                                   return std::nullopt;
                               }},
                              this);
    _price->setText(textForm(val("base_price")));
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
    _cost->setText(textForm(val("cost_price")));
    b->addWidget(sideBySide(_price, _cost));

    const QJsonValue inclusive = val("tax_inclusive");
    _inclusiveBox = switchRow(u"السعر شامل الضريبة"_s, _product ? inclusive == QJsonValue(true) : true, this);
    b->addWidget(_inclusiveBox);

    _barcode = new LabeledField({.label = u"الباركود"_s, .ltr = true}, this);
    _barcode->setText(toS(val("barcode")).value_or(QString()));
    _sku = new LabeledField({.label = u"رمز المنتج SKU"_s, .ltr = true}, this);
    _sku->setText(toS(val("sku")).value_or(QString()));
    b->addWidget(sideBySide(_barcode, _sku));

    b->addWidget(ui::label(u"التصنيف"_s, textRole::labelLarge, this));
    _categoryList = new QComboBox(this);
    _categoryList->setObjectName(u"categoryList"_s);
    _categoryList->addItem(u"— بدون تصنيف —"_s, QVariant());
    int shownCategory = 0;
    for (const ProductCategory &c : services.catalog().categories()) {
        _categoryList->addItem(c.name, c.id);
        if (_category && c.id == *_category)
            shownCategory = _categoryList->count() - 1;
    }
    _categoryList->setCurrentIndex(shownCategory);
    connect(_categoryList, &QComboBox::activated, this, [this](int i) {
        const QVariant id = _categoryList->itemData(i);
        _category = id.isValid() ? std::optional<QString>(id.toString()) : std::nullopt;
    });
    b->addWidget(_categoryList);

    // VAT card: the category and, for any but the standard rate, the authority's reason.
    auto *vatBody = new QWidget;
    auto *vatCol = new QVBoxLayout(vatBody);
    vatCol->setContentsMargins(0, 0, 0, 0);
    vatCol->setSpacing(10);
    vatCol->addWidget(ui::label(u"ضريبة القيمة المضافة"_s, textRole::titleSmall, vatBody));
    _vatList = new QComboBox(vatBody);
    _vatList->setObjectName(u"vatList"_s);
    for (const auto &[code, label] : vatCategoryLabels())
        _vatList->addItem(label, code);
    connect(_vatList, &QComboBox::activated, this, [this](int i) { _chooseVat(_vatList->itemData(i).toString()); });
    vatCol->addWidget(_vatList);
    _reasonBox = new QWidget(vatBody);
    auto *reasonCol = new QVBoxLayout(_reasonBox);
    reasonCol->setContentsMargins(0, 0, 0, 0);
    reasonCol->addWidget(ui::label(u"السبب (رمز الهيئة) *"_s, textRole::labelLarge, _reasonBox));
    _reasonList = new QComboBox(_reasonBox);
    _reasonList->setObjectName(u"reasonList"_s);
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
    b->addWidget(new ui::TCard({.child = vatBody, .color = QColor(tone::blue.red(), tone::blue.green(), tone::blue.blue(), 20)}, this));
    _fillReasons();

    _trackBox = switchRow(u"تتبع المخزون"_s, val("track_inventory") == QJsonValue(true), this);
    b->addWidget(_trackBox);
    auto *trackNote = ui::label(u"الكمية تنقص مع كل بيع وتنبهك قبل النفاد"_s, textRole::bodySmall, this);
    ui::setMuted(trackNote);
    b->addWidget(trackNote);
    _minStock = new LabeledField({.label = u"تنبيه عند وصول الكمية إلى"_s, .keyboard = LabeledField::Keyboard::number, .ltr = true},
                                 this);
    const QString minText = textForm(val("min_stock_alert"));
    _minStock->setText(minText.isEmpty() ? u"5"_s : minText);
    _minStock->setVisible(_trackBox->isChecked());
    connect(_trackBox, &QCheckBox::toggled, _minStock, &QWidget::setVisible);
    b->addWidget(_minStock);

    _activeBox = switchRow(u"المنتج مفعّل"_s, val("is_active") != QJsonValue(false), this);
    b->addWidget(_activeBox);

    _saveButton = new ui::BusyButton({.label = u"حفظ"_s,
                                  .onPressed = [this] { background::spawn(u"product save"_s, this, [this] { return save(); }); },
                                  .icon = icons::save,
                                  .expand = true},
                                 this);
    _saveButton->setObjectName(u"saveProduct"_s);
    b->addWidget(_saveButton);

    if (_product && ui::canSection(context, u"inventory"_s)) {
        _toInventory = new QPushButton(u"تعديل الكمية من قسم المخزون"_s, this);
        _toInventory->setObjectName(u"toInventory"_s);
        _toInventory->setProperty("variant", u"text"_s);
        // The page covers the shell: close it so the inventory section is seen.
        connect(_toInventory, &QPushButton::clicked, this, [this] {
            QWidget *win = window();
            reject();
            ui::ShellNav::go(win, u"inventory"_s);
        });
        b->addWidget(_toInventory);
    }
    b->addStretch(1);
}

void ProductForm::_chooseVat(const QString &category)
{
    _vat = category.isEmpty() ? u"S"_s : category;
    const auto reasons = exemptionReasons(_vat);
    _code = _vat == u"S"_s || reasons.isEmpty() ? std::nullopt : std::optional<QString>(reasons.first().first);
    _fillReasons();
}

void ProductForm::_fillReasons()
{
    for (int i = 0; i < _vatList->count(); ++i)
        if (_vatList->itemData(i).toString() == _vat)
            _vatList->setCurrentIndex(i);
    _reasonList->clear();
    int shown = -1;
    for (const auto &[code, label] : exemptionReasons(_vat)) {
        _reasonList->addItem(label, code);
        _reasonList->setItemData(_reasonList->count() - 1, label, Qt::ToolTipRole);
        if (_code && *_code == code)
            shown = _reasonList->count() - 1;
    }
    _reasonList->setCurrentIndex(shown);
    _reasonBox->setVisible(_vat != u"S"_s);
}

QJsonObject ProductForm::row() const
{
    const QString nameAr = _nameAr->text().trimmed();
    const QString nameEn = _nameEn->text().trimmed();
    const auto cost = readNumber(_cost->text());
    const auto minStock = readNumber(_minStock->text());
    const bool standard = _vat == u"S"_s;
    QJsonObject r;
    r.insert(u"name_ar"_s, nameAr);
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
    r.insert(u"vat_category"_s, _vat);
    r.insert(u"vat_exemption_code"_s, standard || !_code ? QJsonValue(QJsonValue::Null) : QJsonValue(*_code));
    r.insert(u"tax_rate"_s, standard ? 15 : 0);
    return r;
}

bool ProductForm::_validate()
{
    const bool name = _nameAr->validate();
    const bool price = _price->validate();
    const bool cost = _cost->validate();
    return name && price && cost;
}

QCoro::Task<> ProductForm::save()
{
    if (_saveButton->busy())
        co_return;
    if (!_validate())
        co_return;
    if (_vat != u"S"_s && !_code) {
        showSnack(this, u"اختر سبب الإعفاء أو النسبة الصفرية"_s, true);
        co_return;
    }
    const std::optional<QString> id = _product ? std::optional<QString>(_product->id) : std::nullopt;
    // Named, not temporaries of the co_await expression (GCC 12 destroys those twice).
    QCoro::Task<std::optional<QString>> call = write(&_services.api(), &_services.catalog(), row(), id);
    const QString done = id ? u"تم حفظ المنتج"_s : u"تمت إضافة المنتج"_s;
    co_await ui::finishSave(this, _saveButton, std::move(call), done);
}

QCoro::Task<std::optional<QString>> ProductForm::write(Api *api, ProductCatalog *catalog, QJsonObject values,
                                                       std::optional<QString> id)
{
    const QString table = u"products"_s;
    const std::optional<QJsonObject> saved = co_await api->save(table, std::move(values), std::move(id));
    if (saved && !saved->isEmpty())
        co_await catalog->upsertProduct(*saved);
    co_return std::nullopt;
}
