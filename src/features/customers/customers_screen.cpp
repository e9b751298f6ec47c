/*
 * Lists the customers as cards, narrowed by a search text and a type filter, and opens the form to
 * add or edit one. Both controls store their value and call _rebuild, which throws the cards away
 * and makes them again from what shown lets through. Changes in the customer directory reach the
 * same method through the rebuild gate. The cards are therefore short-lived, and no state that
 * must last may be kept in them. A tap or the add button leads to open, which runs the form as a
 * modal page.
 */
#include "features/customers/customers_screen.h"

#include "app/app_services.h"
#include "core/background.h"
#include "core/format.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "features/customers/customer_form.h"
#include "services/customer_directory.h"
#include "services/connectivity_service.h"
#include "ui/alive.h"
#include "ui/choice_row.h"
#include "ui/empty_state.h"
#include "ui/floating_button.h"
#include "ui/labeled_field.h"
#include "ui/modal_dialog.h"
#include "ui/rebuild_gate.h"
#include "ui/section_app_bar.h"
#include "ui/snack.h"
#include "ui/status_chip.h"
#include "ui/card.h"
#include "ui/text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The body is made without a parent and handed to the card as its child. The look depends on
// isCompany: companies get a line naming what their tax invoice still lacks, individuals get the
// stamp count.
QWidget *customerCard(const Customer &c, std::function<void()> onTap)
{
    const ThemeColors &colors = currentTheme().colors;
    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *avatar = icons::label(c.isCompany() ? icons::business : icons::person, 22, colors.primary, body);
    avatar->setFixedSize(44, 44);
    avatar->setAlignment(Qt::AlignCenter);
    // A radius of 22 on a 44 square makes a circle, so the two numbers must change together.
    avatar->setStyleSheet(u"background-color: %1; border-radius: 22px;"_s.arg(colors.primaryContainer.name()));
    row->addWidget(avatar);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto *name = ui::label(c.displayName(), textRole::titleSmall, body);
    name->setObjectName(u"customerName"_s);
    ui::alignToLayout(name);
    texts->addWidget(name);
    QStringList ids;
    if (c.phone)
        ids << *c.phone;
    if (c.vatNumber)
        ids << *c.vatNumber;
    // With only one of the two numbers the join adds no bullet, and with neither the line stays in
    // place but empty.
    auto *line = ui::label(ltr(ids.join(u" • "_s)), textRole::bodySmall, body);
    line->setObjectName(u"customerIds"_s);
    ui::alignToLayout(line);
    ui::setMuted(line);
    texts->addWidget(line);
    if (c.isCompany()) {
        const QStringList missing = c.b2bMissing();
        if (!missing.isEmpty()) {
            auto *gap = ui::label(u"للفاتورة الضريبية ناقص: "_s + missing.join(u"، "_s), textRole::labelSmall, body);
            gap->setObjectName(u"customerMissing"_s);
            gap->setStyleSheet(u"color: %1;"_s.arg(tone::amber.name()));
            texts->addWidget(gap);
        }
    }
    row->addLayout(texts, 1);
    if (!c.isCompany()) {
        auto *stamps = new ui::StatusChip({.label = u"أختام "_s + QString::number(c.stamps), .color = tone::amber}, body);
        stamps->setObjectName(u"stampsChip"_s);
        row->addWidget(stamps);
    }
    auto *card = new ui::Card({.child = body, .inset = {16, 12, 16, 12}, .onTap = std::move(onTap)});
    card->setObjectName(u"customerCard"_s);
    card->setProperty("customerId", c.id);
    return card;
}

} // namespace

CustomersScreen::CustomersScreen(AppServices &services, QWidget *parent) : QWidget(parent), _services(services)
{
    setObjectName(u"customersScreen"_s);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(new ui::SectionAppBar(services.syncStatus(), {.title = u"العملاء"_s}, this));

    auto *controls = new QHBoxLayout;
    controls->setContentsMargins(16, 8, 16, 4);
    controls->setSpacing(10);
    _search = new LabeledField({.label = u"الاسم أو الجوال أو الرقم الضريبي"_s, .icon = icons::search}, this);
    _search->setObjectName(u"customerSearch"_s);
    connect(_search->edit(), &QLineEdit::textChanged, this, [this](const QString &t) {
        // Trimmed, so typing only spaces counts as no search.
        _query = t.trimmed();
        _rebuild();
    });
    // The keys are compared as text in shown. "all" matches neither comparison there and so lets
    // every type through.
    _typeRow = new ui::ChoiceRow(ui::ChoiceRow::Look::segmented,
                             {{u"all"_s, u"الكل"_s, std::nullopt},
                              {u"person"_s, u"أفراد"_s, std::nullopt},
                              {u"company"_s, u"منشآت"_s, std::nullopt}},
                             _typeFilter, this);
    _typeRow->setObjectName(u"customerType"_s);
    connect(_typeRow, &ui::ChoiceRow::chosen, this, [this](const QString &key) {
        _typeFilter = key;
        _rebuild();
    });
    controls->addWidget(_search, 3);
    controls->addWidget(_typeRow, 2, Qt::AlignVCenter);
    col->addLayout(controls);

    // Needs no parent here, because the scroll area takes ownership in setWidget.
    auto *listHost = new QWidget;
    listHost->setProperty("transparent", true);
    _list = new QVBoxLayout(listHost);
    // The wide bottom margin lets the last card scroll clear of the floating button, which lies
    // over the page instead of in its layout.
    _list->setContentsMargins(16, 4, 16, 96);
    _list->setSpacing(6);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setWidget(listHost);
    col->addWidget(scroll, 1);

    auto *add = new ui::FloatingButton(u"عميل جديد"_s, icons::personAdd, [this] {
        background::spawn(u"customer form"_s, this, [this] { return open(std::nullopt); });
    }, this);
    add->setObjectName(u"newCustomer"_s);

    // Each change of the customers makes the cards again, only while they are seen.
    _gate = new ui::RebuildGate(this, [this] { _rebuild(); });
    connect(&services.customers(), &CustomerDirectory::changed, _gate, &ui::RebuildGate::request);
    // Has to come after the gate is created, since _rebuild uses it in its first line.
    _rebuild();
}

QList<Customer> CustomersScreen::shown() const
{
    QList<Customer> out;
    for (const Customer &c : _services.customers().customers()) {
        if ((_typeFilter == u"company"_s && !c.isCompany()) ||
            (_typeFilter == u"person"_s && c.isCompany()))
            continue;
        // One matching field is enough: "055" finds a customer by phone even if the name does not
        // contain it. Absent values become empty strings, which cannot contain a non-empty query.
        // The comparison is case-sensitive.
        if (!_query.isEmpty() && !c.name.contains(_query) && !c.legalName.value_or(QString()).contains(_query) &&
            !c.phone.value_or(QString()).contains(_query) && !c.vatNumber.value_or(QString()).contains(_query))
            continue;
        out << c;
    }
    return out;
}

void CustomersScreen::_rebuild()
{
    _gate->done();
    // Empties the whole layout, including the stretch added at the end of the last run, so each
    // run starts from nothing.
    ui::clearLayout(_list);
    const QList<Customer> customers = shown();
    if (customers.isEmpty()) {
        auto *empty = new ui::EmptyState({.icon = icons::people, .title = u"لا يوجد عملاء"_s});
        empty->setObjectName(u"customersEmpty"_s);
        _list->addWidget(empty);
    }
    QPointer<CustomersScreen> self(this);
    // A tap comes after this method has returned, so each card carries its own copy of the
    // customer; a reference into the local list would dangle.
    for (const Customer &c : customers)
        _list->addWidget(customerCard(c, [self, c] {
            background::spawn(u"customer form"_s, self, [self, c] { return self->open(c); });
        }));
    // The stretch takes up the spare height, so a few cards stay together at the top.
    _list->addStretch(1);
}

// Without a customer the form adds a new one. The connection is tested before the page is made, so
// a user who is offline is told so before typing anything.
QCoro::Task<> CustomersScreen::open(std::optional<Customer> customer)
{
    if (!_services.connectivity().online()) {
        showSnack(this, u"إضافة وتعديل العملاء تحتاج إنترنت"_s, true);
        co_return;
    }
    // The guarded pointer becomes null if the page is destroyed while the dialog is open, for
    // instance along with its parent. The test after the wait then avoids deleting it twice.
    QPointer<CustomerForm> page = new CustomerForm(this, _services, std::move(customer));
    co_await ui::showModal(page);
    if (page)
        page->deleteLater();
}
