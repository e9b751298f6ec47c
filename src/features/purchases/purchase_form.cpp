/*
 * Builds the form for one supplier invoice, checks it and inserts it as a row of
 * purchase_invoices. The constructor adds the sections from top to bottom; edits to the amounts,
 * dates and check boxes then lead to _refresh, which recomputes the texts and visibility that
 * depend on them. Amounts are calculated in whole halalas and turned into riyals for display and
 * sending. The add button runs save, which validates, takes the values from row, adds the form's
 * id and waits for the insert. The form does not close itself: it emits closed and leaves its
 * removal to the receiver.
 */
#include "features/purchases/purchase_form.h"

#include "app/app_services.h"
#include "core/api.h"
#include "core/ids.h"
#include "core/background.h"
#include "core/clock.h"
#include "core/format.h"
#include "core/pricing.h"
#include "core/word_table.h"
#include "ui/theme.h"
#include "core/zatca_qr.h"
#include "ui/alive.h"
#include "ui/busy_button.h"
#include "ui/calendar.h"
#include "ui/labeled_field.h"
#include "ui/modal_dialog.h"
#include "ui/number_text.h"
#include "ui/snack.h"
#include "ui/text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {
// A typed amount in halalas; one too large to hold exactly reads as nothing typed.
int64_t halalasOf(const LabeledField *field)
{
    // An empty or unreadable text gives 0 too, so callers cannot tell it from a typed zero.
    try {
        return toHalala(ui::readNumber(field->text()).value_or(0));
    } catch (const std::out_of_range &) {
        return 0;
    }
}

// The label is what the user sees and the value is stored as item data, which row() reads back.
// The first row added to an empty combo box becomes the current one, so the order of rows also
// sets the default.
QComboBox *dropDown(std::initializer_list<LabelRow<QStringView>> rows, QWidget *parent)
{
    auto *c = new QComboBox(parent);
    for (const auto &[value, label] : rows)
        c->addItem(label.toString(), value.toString());
    return c;
}

// Returns the error text, or nothing when the field passes. Text made of spaces alone counts as
// empty.
std::optional<QString> required(const QString &t)
{
    return t.trimmed().isEmpty() ? std::optional<QString>(u"مطلوب"_s) : std::nullopt;
}

// Adding the field to this layout moves it under the new widget, so the title and the field are
// shown, hidden and deleted together.
QWidget *titled(const QString &title, QWidget *field, QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    v->addWidget(ui::label(title, textRole::bodySmall, w));
    v->addWidget(field);
    return w;
}
} // namespace

PurchaseForm::PurchaseForm(AppServices &services, QWidget *parent)
    : QWidget(parent), _services(services), _id(uuidV4())
{
    const QDate today = Clock::now().toLocalTime().date();
    _invoiceDate = today;
    _claimDate = today;

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(_titleBar());

    // Created without a parent because the scroll area takes ownership in setWidget below.
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(16, 8, 16, 24);
    col->setSpacing(10);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    // The call order is the order on the page. Some callbacks refer to widgets that a later step
    // creates, so none of them may run before all the sections exist.
    _addInvoice(col, content);
    _addAmounts(col, content);
    _addBooking(col, content);
    _addDeduction(col, content);
    _addPayment(col, content);
    _addTerms(col, content);

    _add = new ui::BusyButton({.label = u"إضافة"_s,
                           .onPressed = [this] { background::spawn(u"purchase save"_s, this, [this] { return save(); }); },
                           .icon = icons::add,
                           .expand = true},
                          content);
    col->addWidget(_add);
    col->addStretch(1);
    // Needs the widgets of all the sections, so it runs after the last one is built. It fills the
    // date buttons and hides the reason and due date for the starting state, deductible and paid.
    _refresh();
}

QHBoxLayout *PurchaseForm::_titleBar()
{
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(12, 8, 12, 8);
    auto *back = new QToolButton(this);
    back->setObjectName(u"formBack"_s);
    back->setText(u"→"_s);
    back->setAutoRaise(true);
    // Leaving by the back arrow reports that nothing was saved; the receiver then takes the form
    // off the screen.
    connect(back, &QToolButton::clicked, this, [this] { emit closed(false); });
    bar->addWidget(back);
    bar->addWidget(ui::label(u"فاتورة شراء"_s, textRole::titleLarge, this), 1);
    return bar;
}

// The supplier and the invoice's number and date.
void PurchaseForm::_addInvoice(QVBoxLayout *col, QWidget *content)
{
    _supplierName = new LabeledField({.label = u"اسم المورد *"_s, .validator = required}, content);
    col->addWidget(_supplierName);
    _supplierVat = new LabeledField(
        {.label = u"الرقم الضريبي للمورد"_s,
         .keyboard = LabeledField::Keyboard::number,
         .ltr = true,
         .maxLength = 15,
         .validator = [this](const QString &t) -> std::optional<QString> {
             // A number that is typed must be valid even when the VAT is not deducted. An empty
             // one passes only while the deductible box is unchecked, so the result depends on
             // that box at the moment of the check.
             const QString v = t.trimmed();
             if (!v.isEmpty())
                 return isValidVat(v) ? std::nullopt : std::optional<QString>(u"15 رقم يبدأ وينتهي بـ 3"_s);
             return _deductible->isChecked() ? std::optional<QString>(u"لخصم الضريبة لازم الرقم الضريبي للمورد"_s)
                                             : std::nullopt;
         }},
        content);
    col->addWidget(_supplierVat);

    auto *numberRow = new QHBoxLayout;
    _invoiceNumber = new LabeledField({.label = u"رقم الفاتورة *"_s, .ltr = true, .validator = required}, content);
    numberRow->addWidget(_invoiceNumber, 1);
    _dateButton = new QPushButton(content);
    _dateButton->setProperty("variant", u"outlined"_s);
    _dateButton->setIcon(icons::icon(icons::calendar, currentTheme().colors.primary, 20));
    // The picker starts from the date held at the click, and the choice goes through
    // setInvoiceDate so that the button text follows it.
    connect(_dateButton, &QPushButton::clicked, this, [this] {
        background::spawn(u"purchase date"_s, this, [this] {
            return _pick(_invoiceDate, [this](QDate d) { setInvoiceDate(d); }, QDate(2018, 1, 1));
        });
    });
    numberRow->addWidget(_dateButton);
    col->addLayout(numberRow);
}

// The total and its VAT, with what they leave before VAT.
void PurchaseForm::_addAmounts(QVBoxLayout *col, QWidget *content)
{
    auto *amountRow = new QHBoxLayout;
    _total = new LabeledField({.label = u"الإجمالي شامل الضريبة *"_s,
                               .keyboard = LabeledField::Keyboard::decimal,
                               .ltr = true,
                               .validator = [](const QString &t) -> std::optional<QString> {
                                   // Unreadable text reads as 0 here, so it fails in the same way
                                   // as an empty field, a zero or a negative total.
                                   return ui::readNumber(t).value_or(0) > 0 ? std::nullopt : std::optional<QString>(u"اكتب الإجمالي"_s);
                               }},
                              content);
    _vat = new LabeledField({.label = u"الضريبة"_s, .keyboard = LabeledField::Keyboard::decimal, .ltr = true}, content);
    amountRow->addWidget(_total, 1);
    amountRow->addWidget(_vat, 1);
    col->addLayout(amountRow);
    _summary = ui::label(QString(), textRole::bodySmall, content);
    _summary->setObjectName(u"purchaseSummary"_s);
    col->addWidget(_summary);
    // Both fields feed the summary, and the total also feeds the VAT hint, so each edit recomputes
    // them together.
    connect(_total->edit(), &QLineEdit::textChanged, this, [this] { _refresh(); });
    connect(_vat->edit(), &QLineEdit::textChanged, this, [this] { _refresh(); });
}

// The kind of document, the account it is booked to and the day it was received.
void PurchaseForm::_addBooking(QVBoxLayout *col, QWidget *content)
{
    // The first of each pair is sent as invoice_kind, the second is shown. "tax" comes first and
    // is therefore the default, the same value row() falls back to.
    _kind = dropDown({{u"tax", u"فاتورة ضريبية (باسم منشأتك)"},
                      {u"simplified", u"فاتورة مبسطة (أقل من 1000)"},
                      {u"customs", u"بيان جمركي (استيراد)"}},
                     content);
    col->addWidget(titled(u"نوع المستند"_s, _kind, content));
    // The codes are sent as expense_account. "5100" is the default and also the fallback in row(),
    // so the two places must change together.
    _account = dropDown({{u"5100", u"تكلفة المواد / البضاعة"},
                         {u"1300", u"مخزون بضاعة للبيع"},
                         {u"5200", u"مصروفات تشغيلية"},
                         {u"5220", u"إيجار"}},
                        content);
    col->addWidget(titled(u"تُسجَّل في حساب"_s, _account, content));

    _claimButton = new QPushButton(content);
    _claimButton->setProperty("variant", u"outlined"_s);
    _claimButton->setIcon(icons::icon(icons::inbox, currentTheme().colors.primary, 20));
    // The earliest day offered is the invoice date as it stands at the click, not the one from
    // when the form was built.
    connect(_claimButton, &QPushButton::clicked, this, [this] {
        background::spawn(u"purchase claim date"_s, this, [this] {
            return _pick(_claimDate, [this](QDate d) { setClaimDate(d); }, _invoiceDate);
        });
    });
    col->addWidget(_claimButton);
}

// Whether its VAT may be deducted, and why not.
void PurchaseForm::_addDeduction(QVBoxLayout *col, QWidget *content)
{
    _deductible = new QCheckBox(u"ضريبتها قابلة للخصم"_s, content);
    // Set before toggled is connected, so _refresh does not run while the payment widgets are
    // still missing.
    _deductible->setChecked(true);
    col->addWidget(_deductible);
    auto *sub = ui::label(u"مرتبطة بنشاط المنشأة"_s, textRole::bodySmall, content);
    ui::setMuted(sub);
    col->addWidget(sub);
    _reason = new LabeledField({.label = u"السبب: ضيافة، استخدام شخصي، سيارة ركاب…"_s}, content);
    col->addWidget(_reason);
    connect(_deductible, &QCheckBox::toggled, this, [this] { _refresh(); });
}

// Paid, or when it falls due.
void PurchaseForm::_addPayment(QVBoxLayout *col, QWidget *content)
{
    _paid = new QCheckBox(u"مدفوعة للمورد"_s, content);
    // Checked before the connection below for the same reason; the due date button stays hidden
    // until the box is cleared.
    _paid->setChecked(true);
    col->addWidget(_paid);
    _dueButton = new QPushButton(content);
    _dueButton->setObjectName(u"dueButton"_s);
    _dueButton->setProperty("variant", u"outlined"_s);
    _dueButton->setIcon(icons::icon(icons::clock, currentTheme().colors.primary, 20));
    connect(_dueButton, &QPushButton::clicked, this, [this] {
        background::spawn(u"purchase due date"_s, this, [this] {
            return _pick(dueInitial(), [this](QDate d) { setDueDate(d); }, _invoiceDate);
        });
    });
    col->addWidget(_dueButton);
    connect(_paid, &QCheckBox::toggled, this, [this] { _refresh(); });
}

// The conditions of deducting purchase VAT, folded away.
void PurchaseForm::_addTerms(QVBoxLayout *col, QWidget *content)
{
    auto *terms = new QToolButton(content);
    terms->setText(u"شروط خصم ضريبة المشتريات"_s);
    terms->setCheckable(true);
    terms->setAutoRaise(true);
    terms->setToolButtonStyle(Qt::ToolButtonTextOnly);
    col->addWidget(terms);
    auto *termsText = ui::label(u"• فاتورة ضريبية من مورد مسجل بالضريبة (المادة 49).\n"
                                  "• المبسطة تقبل فقط لتوريد أقل من 1000 ريال (المادة 53).\n"
                                  "• تُخصم في إقرار فترة الاستلام وخلال 5 سنوات من التوريد.\n"
                                  "• غير مدفوعة 12 شهر من الاستحقاق ⇒ تنعكس الضريبة تلقائياً وتسترد عند الدفع.\n"
                                  "• احتفظ بالفاتورة 6 سنوات. الضيافة والاستخدام الشخصي غير قابلة للخصم.\n"
                                  "• فواتير المشتريات ما تُرسل للهيئة منك — المورد هو اللي يرسلها."_s,
                                textRole::bodySmall, content);
    // Starts hidden to match the unchecked button; from then on the toggled state drives the
    // visibility directly.
    termsText->setVisible(false);
    connect(terms, &QToolButton::toggled, termsText, &QWidget::setVisible);
    col->addWidget(termsText);
}

void PurchaseForm::setInvoiceDate(const QDate &d)
{
    _invoiceDate = d;
    _refresh();
}

void PurchaseForm::setClaimDate(const QDate &d)
{
    _claimDate = d;
    _refresh();
}

// Passing nothing clears the date: the button shows its prompt again and row() sends null.
void PurchaseForm::setDueDate(std::optional<QDate> d)
{
    _dueDate = d;
    _refresh();
}

// An invoice of 10 March with no due date chosen opens the picker on 9 April. This only proposes a
// day; _dueDate stays unset until one is accepted.
QDate PurchaseForm::dueInitial() const
{
    return _dueDate.value_or(_invoiceDate.addDays(30));
}

// Goes through halalas, so it returns the same rounded amount the summary and row() work with, not
// the raw typed number.
double PurchaseForm::totalValue() const
{
    return riyals(halalasOf(_total));
}

double PurchaseForm::vatValue() const
{
    return riyals(_vatHalalas());
}

// The VAT typed, else the standard rate's share of the total.
int64_t PurchaseForm::_vatHalalas() const
{
    // Any typed text wins, a typed 0 included, which records an invoice without VAT. Only an empty
    // field falls back to the share of the total.
    if (!_vat->text().trimmed().isEmpty())
        return halalasOf(_vat);
    // The total already includes the VAT, so a total of 115.00 gives 15.00 and leaves 100.00
    // before VAT.
    return vatOfGross(halalasOf(_total), 15);
}

// Every setter and connected edit ends here, so a new input that affects a shown value has to call
// it too.
void PurchaseForm::_refresh()
{
    _dateButton->setText(u"التاريخ "_s + ltr(isoDate(_invoiceDate)));
    _claimButton->setText(u"تاريخ استلام الفاتورة "_s + ltr(isoDate(_claimDate)));
    _dueButton->setText(_dueDate ? u"تستحق "_s + ltr(isoDate(*_dueDate)) : u"تاريخ الاستحقاق (آجل)"_s);
    _reason->setVisible(!_deductible->isChecked());
    _dueButton->setVisible(!_paid->isChecked());
    const int64_t total = halalasOf(_total);
    // The suggested VAT is a hint and not text, so the field stays empty and _vatHalalas keeps
    // following the total. The unchecked cast relies on LabeledField creating its edit as a
    // FloatingLineEdit.
    static_cast<ui::FloatingLineEdit *>(_vat->edit())
        ->setHint(total > 0 ? QString::number(riyals(vatOfGross(total, 15)), 'f', 2) : u"0.00"_s);
    const int64_t vat = _vatHalalas();
    _summary->setText(u"قبل الضريبة: "_s + money(riyals(total - vat)) + u" • الضريبة: "_s + money(riyals(vat)) + u" ⃁"_s);
}

QJsonObject PurchaseForm::row() const
{
    // Computed once and used for both amounts, so net and VAT add up to the total: 115.00 with a
    // typed VAT of 10.00 gives a net of 105.00.
    const int64_t vat = _vatHalalas();
    const QString vatNo = _supplierVat->text().trimmed();
    const bool deductible = _deductible->isChecked();
    const bool paid = _paid->isChecked();
    const QString reason = _reason->text().trimmed();
    QString kind = _kind->currentData().toString();
    QString account = _account->currentData().toString();
    const QJsonValue null(QJsonValue::Null);
    QJsonObject r;
    r.insert(u"supplier_name"_s, _supplierName->text().trimmed());
    r.insert(u"supplier_vat"_s, vatNo.isEmpty() ? null : QJsonValue(vatNo));
    r.insert(u"invoice_number"_s, _invoiceNumber->text().trimmed());
    r.insert(u"invoice_date"_s, isoDate(_invoiceDate));
    r.insert(u"claim_date"_s, isoDate(_claimDate));
    r.insert(u"net_amount"_s, riyals(halalasOf(_total) - vat));
    r.insert(u"vat_amount"_s, riyals(vat));
    r.insert(u"invoice_kind"_s, kind.isEmpty() ? u"tax"_s : kind);
    r.insert(u"deductible"_s, deductible);
    // A reason typed earlier stays in the hidden field but is not sent once the box is checked
    // again. A non-deductible invoice without a reason gets a general one.
    r.insert(u"non_deductible_reason"_s,
             deductible ? null : QJsonValue(reason.isEmpty() ? u"غير قابلة للخصم"_s : reason));
    r.insert(u"paid"_s, paid);
    // The same holds for the due date: it is sent only for an unpaid invoice with a chosen date,
    // even if _dueDate still keeps one.
    r.insert(u"due_date"_s, paid || !_dueDate ? null : QJsonValue(isoDate(*_dueDate)));
    r.insert(u"expense_account"_s, account.isEmpty() ? u"5100"_s : account);
    return r;
}

bool PurchaseForm::validate()
{
    bool ok = true;
    // validate() stands before the && so that each field is checked and can show its own error;
    // the other way round, the first failure would skip the rest.
    for (LabeledField *f : {_supplierName, _supplierVat, _invoiceNumber, _total})
        ok = f->validate() && ok;
    return ok;
}

QCoro::Task<> PurchaseForm::save()
{
    // _busy stays set for the whole request, so a second press while it runs sends nothing.
    if (_busy || !validate())
        co_return;
    auto alive = ui::alive(this);
    // The values are taken before the wait, so edits made while the request runs do not change
    // what is sent.
    QJsonObject values = row();
    values.insert(u"id"_s, _id);
    _busy = true;
    _add->setBusy(true);
    // Kept outside the try so that success and failure share the check and the button reset below.
    std::optional<QString> failure;
    try {
        const QString table = u"purchase_invoices"_s;
        co_await _services.api().insertOnce(table, values);
    } catch (const std::exception &e) {
        failure = friendlyError(e);
    }
    // The form may have been destroyed during the insert, so its members must not be touched
    // before this check.
    if (!alive)
        co_return;
    _busy = false;
    _add->setBusy(false);
    // Emitting comes last because the receiver may discard the form. After a failure the form
    // stays open with its values, and the next press sends the same _id.
    if (!failure) {
        emit closed(true);
        co_return;
    }
    // Recognises a duplicate by a word in the text from friendlyError, so a change of that wording
    // would bring back the general message.
    showSnack(this, failure->contains(u"مسجلة"_s) ? u"هذي الفاتورة مسجلة من قبل"_s : *failure, true);
}

// The arguments are taken by value because the coroutine goes on after the caller's temporaries
// are gone.
QCoro::Task<> PurchaseForm::_pick(QDate initial, std::function<void(QDate)> set, QDate first)
{
    auto alive = ui::alive(this);
    auto *d = new ui::ModalDialog(this);
    auto *cal = new ui::Calendar(d->surface());
    cal->setMinimumDate(first);
    cal->setMaximumDate(QDate(2100, 1, 1));
    // With an invoice date of 8 May and a claim date of 5 May, the calendar opens on 8 May.
    cal->setSelectedDate(initial < first ? first : initial);
    d->body()->addWidget(cal);
    // Enter or a double click on a day accepts the dialog just as the button does.
    connect(cal, &QCalendarWidget::activated, d, [d] { d->accept(); });
    auto *ok = new QPushButton(u"موافق"_s, d->surface());
    connect(ok, &QPushButton::clicked, d, &QDialog::accept);
    d->body()->addWidget(ok);
    const int result = co_await ui::showModal(d);
    const QDate picked = cal->selectedDate();
    d->deleteLater();
    // The callback writes into the form, so it runs only if the form still exists and the dialog
    // was accepted; a cancelled dialog leaves the date as it was.
    if (alive && result == QDialog::Accepted)
        set(picked);
}
