/*
 * Collects one expense in a form and inserts it into the "expenses" table. The two button groups
 * feed _category and _paymentMethod through their setters, while the description and amount are
 * read from their fields only when row() runs. save() checks the form through row(), adds the
 * sheet's fixed id, and passes the write() task to ui::finishSave together with the save button.
 * Both groups use list positions as button ids, so the order of each list ties its words to its
 * buttons.
 */
#include "features/expenses/expense_sheet.h"

#include "app/app_services.h"
#include "core/api.h"
#include "core/ids.h"
#include "core/background.h"
#include "core/word_table.h"
#include "core/json_values.h"
#include "ui/theme.h"
#include "ui/busy_button.h"
#include "ui/form_save.h"
#include "ui/labeled_field.h"
#include "ui/number_text.h"
#include "ui/snack.h"
#include "ui/text.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonValue>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// The stored word of each way of paying and its button.
constexpr LabelRow<QStringView> paymentChoices[] = {{u"نقدي", u"نقداً"}, {u"بطاقة", u"بطاقة"}, {u"تحويل", u"تحويل"}};

// Makes a button that can stay pressed. It does not release its neighbours by itself: that comes
// from the exclusive group the caller adds it to.
QPushButton *choice(const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setCheckable(true);
    b->setProperty("variant", u"outlined"_s);
    b->setStyleSheet(u"QPushButton:checked { background-color: rgba(46, 134, 193, 40); font-weight: 700; }"_s);
    return b;
}
} // namespace

// Built on the first call and shared afterwards, so the returned reference stays valid. The first
// entry is the category a new sheet starts with, and the position of each entry is its chip's id.
const QStringList &expenseCategories()
{
    static const QStringList list = {u"إيجار"_s, u"رواتب"_s, u"كهرباء وماء"_s, u"اتصالات وإنترنت"_s, u"صيانة"_s,
                                     u"تسويق"_s,  u"نقل"_s,   u"رسوم حكومية"_s, u"أخرى"_s};
    return list;
}

// The initial category and payment method are the first entries of their lists, matching the
// buttons checked at i == 0 below. Changing one side alone would save a choice other than the one
// shown.
ExpenseSheet::ExpenseSheet(AppServices &services, QWidget *context)
    : ui::ModalDialog(context, Placement::bottom, 560), _services(services), _category(expenseCategories().first()),
      _paymentMethod(paymentChoices[0].key.toString()), _id(uuidV4())
{
    auto *b = body();
    b->setSpacing(12);
    b->addWidget(ui::label(u"مصروف جديد"_s, textRole::titleLarge, surface()));
    _description = new LabeledField({.label = u"الوصف"_s, .autofocus = true}, surface());
    _description->setObjectName(u"description"_s);
    b->addWidget(_description);
    _amount = new LabeledField({.label = u"المبلغ"_s, .keyboard = LabeledField::Keyboard::decimal, .ltr = true},
                               surface());
    _amount->setObjectName(u"amount"_s);
    b->addWidget(_amount);

    auto *chips = new QWidget(surface());
    auto *grid = new QGridLayout(chips);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(6);
    _categories = new QButtonGroup(this);
    _categories->setExclusive(true);
    for (int i = 0; i < expenseCategories().size(); ++i) {
        auto *chip = choice(expenseCategories()[i], chips);
        chip->setChecked(i == 0);
        _categories->addButton(chip, i);
        // Three chips to a line: index 4 lands in row 1, column 1, and the last, index 8, in row
        // 2, column 2.
        grid->addWidget(chip, i / 3, i % 3);
    }
    // idClicked fires on clicks, not on setChecked, so the setter can check the button without
    // calling itself again.
    connect(_categories, &QButtonGroup::idClicked, this, [this](int id) { setCategory(expenseCategories()[id]); });
    b->addWidget(chips);

    auto *segments = new QWidget(surface());
    auto *row = new QHBoxLayout(segments);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    _payments = new QButtonGroup(this);
    _payments->setExclusive(true);
    for (int i = 0; i < int(std::size(paymentChoices)); ++i) {
        auto *seg = choice(paymentChoices[i].label.toString(), segments);
        seg->setChecked(i == 0);
        _payments->addButton(seg, i);
        row->addWidget(seg, 1);
    }
    connect(_payments, &QButtonGroup::idClicked, this,
            [this](int id) { setPaymentMethod(paymentChoices[id].key.toString()); });
    b->addWidget(segments);

    _save = new ui::BusyButton({.label = u"حفظ"_s,
                            .onPressed = [this] { background::spawn(u"expense save"_s, this, [this] { return save(); }); },
                            .icon = icons::save,
                            .expand = true},
                           surface());
    b->addWidget(_save);
}

// A word outside the list is ignored and the former choice stays, so _category always names one of
// the chips. Checking the new chip releases the old one through the exclusive group.
void ExpenseSheet::setCategory(const QString &c)
{
    const int i = expenseCategories().indexOf(c);
    if (i < 0)
        return;
    _category = c;
    _categories->button(i)->setChecked(true);
}

// Matches the stored word, not the button's label: "نقدي" selects cash, while its label "نقداً"
// matches nothing and changes nothing.
void ExpenseSheet::setPaymentMethod(const QString &m)
{
    for (int i = 0; i < int(std::size(paymentChoices)); ++i)
        if (paymentChoices[i].key == m) {
            _paymentMethod = m;
            _payments->button(i)->setChecked(true);
        }
}

std::variant<QJsonObject, QString> ExpenseSheet::row() const
{
    const QString title = _description->text().trimmed();
    // Empty or unreadable text becomes 0 and so meets the same refusal as a typed 0.
    const double amount = ui::readNumber(_amount->text()).value_or(0);
    // Written as !(amount > 0) rather than amount <= 0 so that a NaN is refused too.
    if (title.isEmpty() || !(amount > 0))
        return u"اكتب الوصف والمبلغ"_s;
    const auto branch = _services.branchId();
    QJsonObject r;
    r.insert(u"title"_s, title);
    r.insert(u"amount"_s, amount);
    r.insert(u"category"_s, _category);
    r.insert(u"payment_method"_s, _paymentMethod);
    r.insert(u"branch_id"_s, orNull(branch));
    return r;
}

// Runs from the form check to the insert. A refusal is shown as a snack and leaves the sheet open
// with the typed values.
QCoro::Task<> ExpenseSheet::save()
{
    // A second press during a running save ends here, before the form is read again.
    if (_save->busy())
        co_return;
    auto checked = row();
    if (auto *refusal = std::get_if<QString>(&checked)) {
        showSnack(this, *refusal, true);
        co_return;
    }
    QJsonObject values = std::get<QJsonObject>(checked);
    // row() leaves the id out, so it is added here. Every attempt from this sheet carries the same
    // one, and a new id per attempt would defeat insertOnce.
    values.insert(u"id"_s, _id);
    // Named, not temporaries of the co_await expression (GCC 12 destroys those twice).
    QCoro::Task<ActionResult> call = write(&_services.api(), values);
    const QString done; // the opener tells what was recorded
    co_await ui::finishSave(this, _save, std::move(call), done);
}

// Static, with the values taken by copy, so the insert does not depend on the sheet while it
// waits. The success result is reached only if insertOnce did not throw.
QCoro::Task<ActionResult> ExpenseSheet::write(Api *api, QJsonObject values)
{
    const QString table = u"expenses"_s;
    const QString columns = u"id"_s;
    co_await api->insertOnce(table, values, columns);
    co_return ActionResult();
}
