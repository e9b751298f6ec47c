/*
 * Attaches a loyalty customer to the sale through two stacked pages, one to find a customer by
 * phone and one to show the stamps. A lookup runs the local checks and the cache first, then hands
 * the server work to _findOrAdd, which may ask for a name. Neither a lookup nor the remove button
 * changes _customer: both report through the callback, and the page switches only when setCustomer
 * is called. Server calls and dialogs can outlast the widget, so code that resumes after them
 * checks that it still exists before touching it.
 */
#include "features/pos/loyalty_box.h"

#include "app/app_services.h"
#include "core/api.h"
#include "core/background.h"
#include "core/format.h"
#include "ui/theme.h"
#include "services/customer_directory.h"
#include "services/connectivity_service.h"
#include "ui/action_finish.h"
#include "ui/alive.h"
#include "ui/dialog_buttons.h"
#include "ui/icons.h"
#include "ui/labeled_field.h"
#include "ui/modal_dialog.h"
#include "ui/snack.h"
#include "ui/spinner.h"
#include "ui/text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QColor kBrown(0x6D, 0x4C, 0x1B);

// One row is enough because _findOrAdd takes the first match. The filter compares the phone for
// equality, so the number has to arrive normalised, as lookup() passes it.
Api::SelectOptions byPhoneQuery(const QString &phone)
{
    Api::SelectOptions o;
    o.columns = u"id,name,legal_name,phone,customer_type,vat_number,cr_number,stamps"_s;
    o.filters.append({u"phone"_s, u"eq."_s + phone});
    o.limit = 1;
    return o;
}

QJsonObject newCustomerRow(const QString &name, const QString &phone)
{
    return {{u"name"_s, name}, {u"phone"_s, phone}, {u"customer_type"_s, u"individual"_s}};
}

} // namespace

LoyaltyBox::LoyaltyBox(AppServices &services, std::optional<Customer> customer, OnChanged onChanged, QWidget *parent)
    : QWidget(parent), _services(services), _customer(std::move(customer)), _onChanged(std::move(onChanged))
{
    setObjectName(u"loyaltyBox"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _stack = new QStackedWidget(this);
    outer->addWidget(_stack);

    // No customer: the phone and its search.
    auto *find = new QWidget(_stack);
    auto *row = new QHBoxLayout(find);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    _phone = new LabeledField({.label = u"جوال عميل الولاء (اختياري)"_s,
                               .keyboard = LabeledField::Keyboard::phone,
                               .ltr = true,
                               .onSubmitted = [this](const QString &) {
                                   // A second Enter while the first lookup runs would create the customer twice.
                                   if (_busy)
                                       return;
                                   background::spawn(u"loyalty lookup"_s, this, [this] { return lookup(); });
                               },
                               .icon = icons::gift},
                              find);
    _phone->setObjectName(u"loyaltyPhone"_s);
    row->addWidget(_phone, 1);
    _search = new QPushButton(u"بحث"_s, find);
    _search->setObjectName(u"loyaltySearch"_s);
    _search->setProperty("variant", u"outlined"_s);
    _search->setFixedHeight(46);
    _search->setMinimumWidth(72);
    // The button gets a layout of its own so that the spinner sits in its centre; _setBusy blanks
    // the caption while the spinner shows, and the minimum width keeps the button from collapsing
    // then.
    auto *spinLayout = new QHBoxLayout(_search);
    spinLayout->setContentsMargins(0, 0, 0, 0);
    _spinner = new ui::Spinner(18, std::nullopt, _search);
    spinLayout->addWidget(_spinner, 0, Qt::AlignCenter);
    _spinner->hide();
    connect(_search, &QPushButton::clicked, this, [this] {
        if (!_busy)
            background::spawn(u"loyalty lookup"_s, this, [this] { return lookup(); });
    });
    row->addWidget(_search, 0, Qt::AlignVCenter);
    _stack->addWidget(find);

    // A customer chosen: the stamps and the remove button.
    auto *chosen = new QFrame(_stack);
    chosen->setObjectName(u"loyaltyChosen"_s);
    QColor tint = tone::amber;
    tint.setAlphaF(0.12);
    chosen->setStyleSheet(u"#loyaltyChosen { background: %1; border-radius: 12px; }"_s.arg(tint.name(QColor::HexArgb)));
    auto *line = new QHBoxLayout(chosen);
    line->setContentsMargins(12, 6, 6, 6);
    line->addWidget(icons::label(icons::gift, 20, tone::amber, chosen));
    _stamps = new QLabel(chosen);
    _stamps->setObjectName(u"loyaltyStamps"_s);
    ui::setTextRole(_stamps, textRole::labelLarge);
    _stamps->setStyleSheet(u"color: %1;"_s.arg(kBrown.name()));
    // With the Ignored policy the text does not influence the width the layout gives the label.
    // Otherwise a long name could widen the box, and eliding to the label's width would depend on
    // the text itself.
    _stamps->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->addWidget(_stamps, 1);
    _remove = new QPushButton(chosen);
    _remove->setObjectName(u"loyaltyRemove"_s);
    _remove->setProperty("variant", u"icon"_s);
    _remove->setIcon(icons::icon(icons::close, kBrown, 18));
    _remove->setFlat(true);
    // Only reports the removal; the stamps page stays until setCustomer is called with no
    // customer.
    connect(_remove, &QPushButton::clicked, this, [this] {
        if (_onChanged)
            _onChanged(std::nullopt);
    });
    line->addWidget(_remove);
    _stack->addWidget(chosen);
    _show();
}

void LoyaltyBox::setCustomer(std::optional<Customer> customer)
{
    _customer = std::move(customer);
    _show();
}

void LoyaltyBox::_show()
{
    // The indexes follow the order in which the constructor added the pages: 0 is the search, 1
    // the chosen customer.
    _stack->setCurrentIndex(_customer ? 1 : 0);
    if (!_customer)
        return;
    const int required = _services.customers().loyaltyRequired();
    // With 3 stamps of 10 required the line reads the name, then 3/10, then +1 for this sale. The
    // count is the stored one; the +1 is only text and is not added to it.
    const QString text = _customer->name + u" • أختام "_s + QString::number(_customer->stamps) + u"/"_s +
                         QString::number(required) + u" ("_s + ltr(u"+1"_s) + u" مع هذا البيع)"_s;
    _stampText = text;
    _stamps->setToolTip(text);
    _elide();
}

// Always cuts from the full _stampText, not from the label's current text, so a box that grows
// again gets its words back. Before the first layout the width can be meaningless, hence the floor
// of 120 pixels.
void LoyaltyBox::_elide()
{
    _stamps->setText(_stamps->fontMetrics().elidedText(_stampText, Qt::ElideRight, qMax(_stamps->width(), 120)));
}

void LoyaltyBox::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    _elide();
}

// Sets the flag that Enter, the button and lookup() test, together with the visible signs of it.
// Disabling the button alone would not stop Enter in the phone field.
void LoyaltyBox::_setBusy(bool busy)
{
    _busy = busy;
    _search->setEnabled(!busy);
    _search->setText(busy ? QString() : u"بحث"_s);
    _spinner->setVisible(busy);
}

QCoro::Task<> LoyaltyBox::lookup()
{
    if (_busy)
        co_return;
    AppServices &app = _services;
    // The length is tested after normalising, so what counts is the cleaned number: 8 characters
    // are refused, 9 go on.
    const QString p = normPhone(_phone->text());
    if (p.size() < 9) {
        showSnack(this, u"اكتب رقم جوال صحيح"_s, true);
        co_return;
    }
    // A cached customer is reported at once, without the busy state or the network. The field is
    // cleared before the callback because the callback belongs to the owner and may replace this
    // box.
    if (const std::optional<Customer> cached = app.customers().byPhone(p)) {
        _phone->setText(QString());
        if (_onChanged)
            _onChanged(*cached);
        co_return;
    }
    if (!app.connectivity().online()) {
        showSnack(this, u"العميل غير محفوظ بالجهاز — يحتاج إنترنت لإضافته"_s, true);
        co_return;
    }
    // Named, not temporaries of the co_await expression (GCC 12 destroys those twice).
    QCoro::Task<ActionResult> work = _findOrAdd(&app.api(), &app.customers(), p);
    const std::function<void(bool)> busy = [this](bool on) { _setBusy(on); };
    co_await ui::finishAction(this, busy, std::move(work));
}

// The services come in as pointers and the phone by value, so they remain usable from the
// coroutine's own frame after the box is destroyed during a wait.
QCoro::Task<ActionResult> LoyaltyBox::_findOrAdd(Api *api, CustomerDirectory *customers, QString phone)
{
    auto alive = ui::alive(this);
    const QString table = u"customers"_s;
    const Api::SelectOptions query = byPhoneQuery(phone);
    const QList<QJsonObject> rows = co_await api->select(table, query);
    if (!alive)
        co_return ActionResult();
    QJsonObject row;
    if (!rows.isEmpty()) {
        row = rows.first();
    } else {
        // A cancelled dialog and an empty name both end here, before the insert, so no nameless
        // customer is created.
        const std::optional<QString> name = co_await askName(this);
        if (!alive || !name || name->isEmpty())
            co_return ActionResult();
        const QJsonObject fresh = newCustomerRow(*name, phone);
        const QString back = u"id,name,phone,customer_type,stamps"_s;
        row = co_await api->insert(table, fresh, back);
    }
    // The directory is updated before the check on the box: a customer already added on the server
    // still reaches it when the box has gone in the meantime.
    co_await customers->upsertCustomer(row);
    if (!alive)
        co_return ActionResult();
    if (_onChanged)
        _onChanged(Customer(row));
    // Checked once more because the callback just run may have destroyed this box.
    if (alive)
        _phone->setText(QString());
    co_return ActionResult();
}

// Enter in the field accepts the dialog just as its add button does. The object name nameField
// matters, since askName finds the field by it.
ui::ModalDialog *makeNameDialog(QWidget *context)
{
    auto *d = new ui::ModalDialog(context, ui::ModalDialog::Placement::center, 380);
    d->setObjectName(u"nameDialog"_s);
    d->body()->addWidget(ui::label(u"عميل جديد"_s, textRole::titleLarge, d->surface()));
    auto *field = new LabeledField(
        {.label = u"اسم العميل"_s, .autofocus = true, .onSubmitted = [d](const QString &) { d->accept(); }}, d->surface());
    field->setObjectName(u"nameField"_s);
    d->body()->addWidget(field);
    ui::addDialogButtons(d, {.ok = u"إضافة"_s, .okName = u"nameOk"_s, .cancelName = u"nameCancel"_s});
    return d;
}

QCoro::Task<std::optional<QString>> askName(QWidget *context)
{
    // The dialog can be destroyed together with its context during the wait; the QPointer then
    // turns null and the result is none.
    QPointer<ui::ModalDialog> d = makeNameDialog(context);
    const int result = co_await ui::showModal(d);
    std::optional<QString> name;
    if (d) {
        // Accepting a blank field gives an empty string rather than none: three spaces become "".
        // The caller has to handle both.
        if (result == QDialog::Accepted)
            if (auto *field = d->findChild<LabeledField *>(u"nameField"_s))
                name = field->text().trimmed();
        d->deleteLater();
    }
    co_return name;
}
