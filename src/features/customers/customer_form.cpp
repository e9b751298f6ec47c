/*
 * Edits one customer record through a set of fields kept in a map by record key. The constructor
 * fills the fields from the stored JSON, and the chosen type decides whether the company block is
 * shown, checked and sent. On save, _validate runs first, then row gathers the values, and write
 * sends them and merges the server's answer into the customer directory, while ui::finishSave sees
 * the task through with the page and its button. The keys tie these steps together, so a renamed
 * key has to change in each place that looks it up.
 */
#include "features/customers/customer_form.h"

#include "app/app_services.h"
#include "core/api.h"
#include "data/record_fields.h"
#include "core/background.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "core/zatca_qr.h"
#include "services/customer_directory.h"
#include "ui/busy_button.h"
#include "ui/choice_row.h"
#include "ui/form_save.h"
#include "ui/labeled_field.h"
#include "ui/section_title.h"
#include "ui/text.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The record keys that belong to companies only. Each needs a field of the same key in the
// constructor's table, because row uses the looked-up field without a null test.
const QStringList &companyKeys()
{
    static const QStringList keys = {"legal_name", "vat_number", "cr_number", "addr_street", "addr_building",
                                     "addr_district", "addr_city", "addr_postal", "addr_additional"};
    return keys;
}

} // namespace

std::optional<QString> CustomerForm::digits(const QString &value, int n, const QString &label)
{
    const QString t = value.trimmed();
    // Empty input passes, which makes these fields optional. With n = 5, " 12345 " passes after
    // trimming, "1234" fails on length and "1234a" fails in the loop.
    bool ok = t.isEmpty() || t.size() == n;
    for (const QChar c : t)
        ok = ok && c >= u'0' && c <= u'9';
    if (ok)
        return std::nullopt;
    return label + u" "_s + QString::number(n) + u" أرقام"_s;
}

// The title can still test the customer argument because the base class is initialised before the
// _customer member, which moves the argument away.
CustomerForm::CustomerForm(QWidget *context, AppServices &services, std::optional<Customer> customer)
    : ui::FullPage(context, customer ? u"تعديل العميل"_s : u"عميل جديد"_s), _services(services),
      _customer(std::move(customer))
{
    setObjectName(u"customerForm"_s);
    const QJsonObject r = _customer ? _customer->json : QJsonObject();
    const auto rowType = textOrNone(r.value(u"customer_type"_s));
    // A stored type wins. Without one, an existing customer is judged by isCompany, and a new
    // customer starts as an individual.
    _type = rowType ? *rowType
                    : (_customer && _customer->isCompany() ? u"corporate"_s : u"individual"_s);

    using K = LabeledField::Keyboard;
    struct FieldRow {
        const char *key;
        const char *label;
        K keyboard;
        bool ltr;
        std::optional<int> max;
    };
    // The key serves three purposes: it names the value in the record, finds the field in _c and
    // ends the widget's object name. Where the count of digits is fixed, the last column caps the
    // typing at the same number the check below expects.
    const FieldRow fields[] = {
        {"name", "الاسم *", K::text, false, std::nullopt},
        {"phone", "الجوال", K::phone, true, std::nullopt},
        {"legal_name", "الاسم القانوني للمنشأة", K::text, false, std::nullopt},
        {"vat_number", "الرقم الضريبي (15 رقم)", K::number, true, 15},
        {"cr_number", "السجل التجاري (10 أرقام)", K::number, true, 10},
        {"addr_street", "الشارع", K::text, false, std::nullopt},
        {"addr_building", "رقم المبنى", K::number, true, 4},
        {"addr_district", "الحي", K::text, false, std::nullopt},
        {"addr_city", "المدينة", K::text, false, std::nullopt},
        {"addr_postal", "الرمز البريدي", K::number, true, 5},
        {"addr_additional", "الرقم الإضافي (اختياري)", K::text, true, std::nullopt},
    };
    // A key with no entry here yields an empty validator from the lookup, so that field has no
    // rule.
    const QHash<QString, LabeledField::Validator> checks = {
        {"name", [](const QString &t) -> std::optional<QString> {
             return t.trimmed().isEmpty() ? std::optional<QString>(u"الاسم مطلوب"_s) : std::nullopt;
         }},
        {"vat_number", [](const QString &t) -> std::optional<QString> {
             const QString v = t.trimmed();
             // The "or" binds tighter than the "?", so an empty number and a valid one both give
             // no error.
             return v.isEmpty() || isValidVat(v) ? std::nullopt : std::optional<QString>(u"الرقم الضريبي 15 رقم يبدأ وينتهي بـ 3"_s);
         }},
        {"cr_number", [](const QString &t) { return digits(t, 10, u"السجل التجاري"_s); }},
        {"addr_building", [](const QString &t) { return digits(t, 4, u"رقم المبنى"_s); }},
        {"addr_postal", [](const QString &t) { return digits(t, 5, u"الرمز البريدي"_s); }},
    };
    for (const FieldRow &s : fields) {
        const QString key = QString::fromLatin1(s.key);
        auto *f = new LabeledField({.label = QString::fromUtf8(s.label), .keyboard = s.keyboard, .ltr = s.ltr, .maxLength = s.max,
                                    .validator = checks.value(key)},
                                   this);
        f->setObjectName(u"customer_"_s + key);
        f->setText(textOrNone(r.value(key)).value_or(QString()));
        _c.insert(key, f);
    }

    QVBoxLayout *b = body();
    _typeRow = new ui::ChoiceRow(ui::ChoiceRow::Look::segmented,
                             {{u"individual"_s, u"فرد"_s, icons::person},
                              {u"corporate"_s, u"منشأة"_s, icons::business}},
                             _type, this);
    connect(_typeRow, &ui::ChoiceRow::chosen, this, [this](const QString &key) {
        // Switching type only hides the block. The texts stay in their fields and are there again
        // when the user switches back, but row leaves them out while the type is individual.
        _type = key;
        _company->setVisible(_type == u"corporate"_s);
    });
    b->addWidget(_typeRow);
    b->addWidget(_c.value("name"));
    b->addWidget(_c.value("phone"));

    _company = new QWidget(this);
    auto *company = new QVBoxLayout(_company);
    company->setContentsMargins(0, 8, 0, 0);
    company->setSpacing(12);
    company->addWidget(new ui::SectionTitle({.title = u"بيانات الفاتورة الضريبية (B2B)"_s, .icon = icons::receipt}, _company));
    auto *note = ui::label(u"من شهادة ضريبة القيمة المضافة والعنوان الوطني (سبل) — تطبع في الفاتورة وتُرسل للهيئة."_s,
                           textRole::bodySmall, _company);
    ui::setMuted(note);
    company->addWidget(note);
    company->addWidget(_c.value("legal_name"));
    company->addWidget(_c.value("vat_number"));
    company->addWidget(_c.value("cr_number"));
    company->addWidget(_c.value("addr_street"));
    company->addWidget(ui::sideBySide(_c.value("addr_building"), _c.value("addr_postal")));
    company->addWidget(ui::sideBySide(_c.value("addr_district"), _c.value("addr_city")));
    company->addWidget(_c.value("addr_additional"));
    // The handler above runs only when a choice is made, so the starting visibility is set here.
    _company->setVisible(_type == u"corporate"_s);
    b->addWidget(_company);

    _saveButton = new ui::BusyButton({.label = u"حفظ"_s,
                                  .onPressed = [this] { background::spawn(u"customer save"_s, this, [this] { return save(); }); },
                                  .icon = icons::save,
                                  .expand = true},
                                 this);
    _saveButton->setObjectName(u"saveCustomer"_s);
    b->addWidget(_saveButton);
    b->addStretch(1);
}

// For an individual the company keys are absent from the object rather than present with null.
QJsonObject CustomerForm::row() const
{
    QJsonObject r;
    r.insert(u"name"_s, textOrNull(_c.value("name")->text()));
    r.insert(u"phone"_s, textOrNull(_c.value("phone")->text()));
    r.insert(u"customer_type"_s, _type);
    if (_type == u"corporate"_s)
        for (const QString &k : companyKeys())
            r.insert(k, textOrNull(_c.value(k)->text()));
    return r;
}

bool CustomerForm::_validate()
{
    bool ok = _c.value("name")->validate();
    // The company checks are skipped for an individual, since a bad value in a hidden field would
    // block the save out of sight. Each call to validate stands before the "&& ok", so an earlier
    // failure does not keep the later fields from being checked.
    if (_type == u"corporate"_s)
        for (const char *k : {"vat_number", "cr_number", "addr_building", "addr_postal"})
            ok = _c.value(QString::fromLatin1(k))->validate() && ok;
    return ok;
}

QCoro::Task<> CustomerForm::save()
{
    // The busy test keeps a second call from sending the same customer again while a save is
    // running.
    if (_saveButton->busy() || !_validate())
        co_return;
    // A customer without an id is inserted, one with an id updated. The row is read once for the
    // call, so typing during the wait does not alter what is sent.
    const std::optional<QString> id = _customer ? std::optional<QString>(_customer->id) : std::nullopt;
    // Named, not temporaries of the co_await expression (GCC 12 destroys those twice).
    QCoro::Task<ActionResult> call = write(&_services.api(), &_services.customers(), row(), id);
    const QString done = u"تم حفظ العميل"_s;
    co_await ui::finishSave(this, _saveButton, std::move(call), done);
}

// Static, with its values taken by copy or move, so it uses no member of the page across its
// waits. The two pointers must stay valid until it ends.
QCoro::Task<ActionResult> CustomerForm::write(Api *api, CustomerDirectory *customers, QJsonObject values,
                                                        std::optional<QString> id)
{
    const QString table = u"customers"_s;
    const std::optional<QJsonObject> saved = co_await api->save(table, std::move(values), std::move(id));
    // The directory is touched only when the server returned a row with content; the merge takes
    // the server's version, not the typed values.
    if (saved && !saved->isEmpty())
        co_await customers->upsertCustomer(*saved);
    co_return ActionResult();
}
