/*
 * Lists purchase invoices with their recorded input VAT, lets the user mark one as paid, and hosts
 * the form that adds a new one. _makeView creates an async view that selects the rows and passes
 * them to _page, which builds the cards and gives each pay button the view's reload callback. The
 * stacked widget switches between the list and the form: openForm puts the form on top, and its
 * closed signal leads to _closeForm, which returns to the list and, after a save, makes a new
 * view. The add button floats over the list outside any layout, so resizeEvent places it.
 */
#include "features/purchases/purchases_screen.h"

#include "app/app_services.h"
#include "core/api.h"
#include "core/background.h"
#include "core/clock.h"
#include "core/filter_id.h"
#include "core/format.h"
#include "ui/theme.h"
#include "features/purchases/purchase_form.h"
#include "services/connectivity_service.h"
#include "ui/alive.h"
#include "ui/empty_state.h"
#include "ui/icons.h"
#include "ui/section_app_bar.h"
#include "ui/snack.h"
#include "ui/status_chip.h"
#include "ui/card.h"
#include "ui/text.h"
#include "ui/theme_watch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// A value that is missing or gives no text becomes an empty string, so the labels can use it
// without a check.
QString text(const QJsonObject &r, const char *key)
{
    return textOrNone(r.value(QLatin1String(key))).value_or(QString());
}

// Accepts a real boolean or the text "false". A missing or null value is not false, so such a row
// counts as deductible and as paid.
bool isFalse(const QJsonObject &r, const char *key)
{
    const QJsonValue v = r.value(QLatin1String(key));
    return v.isBool() ? !v.toBool() : v.toString() == u"false"_s;
}
} // namespace

PurchasesScreen::PurchasesScreen(AppServices &services, QWidget *parent) : QWidget(parent), _services(services)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _stack = new QStackedWidget(this);
    outer->addWidget(_stack);
    _listPage = new QWidget(_stack);
    auto *col = new QVBoxLayout(_listPage);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(new ui::SectionAppBar(services.syncStatus(), {.title = u"المشتريات"_s}, _listPage));
    _body = new QWidget(_listPage);
    auto *bodyBox = new QVBoxLayout(_body);
    bodyBox->setContentsMargins(0, 0, 0, 0);
    col->addWidget(_body, 1);
    _stack->addWidget(_listPage);

    _add = new QPushButton(u"فاتورة شراء"_s, _listPage);
    _add->setObjectName(u"addPurchase"_s);
    _add->setMinimumHeight(52);
    ui::themed(_add, [this] { _add->setIcon(icons::icon(icons::add, currentTheme().colors.onPrimary, 22)); });
    connect(_add, &QPushButton::clicked, this, &PurchasesScreen::openForm);
    // Comes last because it puts the view into _body and raises _add, so both must exist.
    _makeView();
}

void PurchasesScreen::_makeView()
{
    // Deleted later and not at once, so a view that still has events to handle is not destroyed
    // under them.
    if (_view)
        _view->deleteLater();
    auto *s = &_services;
    _view = new ui::AsyncView<Rows>(
        [s]() -> QCoro::Task<Rows> {
            Api::SelectOptions o;
            o.order = u"invoice_date.desc"_s;
            // Newest invoices first and at most 300 of them, so the VAT sum at the top of the page
            // covers these rows and not older ones beyond the limit.
            o.limit = 300;
            const QString table = u"purchase_invoices"_s;
            co_return co_await s->api().select(table, o);
        },
        [this](QWidget *parent, const Rows &rows, ui::AsyncView<Rows>::Reload reload) {
            return _page(parent, rows, std::move(reload));
        },
        _body);
    _body->layout()->addWidget(_view);
    _add->raise();
}

// Adds the VAT of each row not marked as non-deductible. With 15 deductible, 30 non-deductible and
// 7.5 without the field, the sum is 22.5.
double PurchasesScreen::deductibleVat(const Rows &rows)
{
    double sum = 0;
    for (const QJsonObject &r : rows)
        if (!isFalse(r, "deductible"))
            sum += numberOf(r.value(u"vat_amount"_s));
    return sum;
}

QWidget *PurchasesScreen::_page(QWidget *parent, const Rows &rows, ui::AsyncView<Rows>::Reload reload)
{
    auto *content = new QWidget;
    auto *list = new QVBoxLayout(content);
    // The bottom margin lets the last card scroll clear of the add button: at its minimum height
    // of 52 plus the gap of 20 it covers 72 of these 90 pixels.
    list->setContentsMargins(12, 8, 12, 90);
    list->setSpacing(8);
    auto *scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    // Without rows the page shows just the hint, with no VAT header, and returns before the cards.
    if (rows.isEmpty()) {
        list->addWidget(new ui::EmptyState({.icon = icons::shoppingBag,
                                        .title = u"ما فيه فواتير مشتريات"_s,
                                        .message = u"سجّل مشترياتك من موردين مسجلين بالضريبة — ضريبتها تنخصم من إقرارك"_s},
                                       content));
        list->addStretch(1);
        return scroll;
    }
    auto *head = new QWidget;
    auto *hh = new QHBoxLayout(head);
    hh->setContentsMargins(0, 0, 0, 0);
    hh->addWidget(icons::label(icons::savings, 24, tone::green, head));
    auto *headText = new QLabel(u"ضريبة مدخلات مسجلة: "_s + money(deductibleVat(rows)) + u" ⃁"_s, head);
    headText->setObjectName(u"inputVat"_s);
    headText->setStyleSheet(u"font-weight: 800; font-size: 15px;"_s);
    hh->addWidget(headText, 1);
    list->addWidget(new ui::Card({.child = head}, content));

    for (const QJsonObject &r : rows) {
        auto *line = new QWidget;
        auto *h = new QHBoxLayout(line);
        h->setContentsMargins(0, 0, 0, 0);
        auto *left = new QVBoxLayout;
        auto *name = new QLabel(text(r, "supplier_name"), line);
        name->setObjectName(u"purchaseSupplier"_s);
        name->setStyleSheet(u"font-weight: 800;"_s);
        ui::alignToLayout(name);
        left->addWidget(name);
        auto *number = new QLabel(ltr(text(r, "invoice_number") + u" • "_s + text(r, "invoice_date")), line);
        number->setObjectName(u"purchaseNumber"_s);
        // The number was typed by a user, so it is shown as plain text and characters such as <
        // are not read as markup.
        number->setTextFormat(Qt::PlainText);
        ui::alignToLayout(number);
        number->setStyleSheet(u"font-size: 12px;"_s);
        left->addWidget(number);
        auto *chips = new QHBoxLayout;
        if (isFalse(r, "deductible"))
            chips->addWidget(new ui::StatusChip({.label = u"غير قابلة للخصم"_s, .color = tone::amber}, line));
        if (isFalse(r, "paid")) {
            // An unpaid invoice may have no due date; the chip then leaves out the bracketed part.
            const QString due = text(r, "due_date");
            chips->addWidget(new ui::StatusChip(
                {.label = u"غير مدفوعة"_s + (due.isEmpty() ? QString() : u" (تستحق "_s + ltr(due) + u")"_s), .color = tone::blue},
                line));
        }
        chips->addStretch(1);
        left->addLayout(chips);
        h->addLayout(left, 1);

        auto *right = new QVBoxLayout;
        // The row holds net and VAT apart, so the total is rebuilt here: 100 and 15 show as 115.
        const double net = numberOf(r.value(u"net_amount"_s));
        const double vat = numberOf(r.value(u"vat_amount"_s));
        auto *total = new QLabel(money(net + vat), line);
        total->setObjectName(u"purchaseTotal"_s);
        total->setStyleSheet(u"font-weight: 800; font-size: 15px;"_s);
        ui::alignToLayout(total, Qt::AlignTrailing | Qt::AlignVCenter);
        right->addWidget(total);
        auto *vatText = new QLabel(u"ضريبة "_s + money(vat), line);
        vatText->setStyleSheet(u"color: #2E8B57; font-size: 12px;"_s);
        ui::alignToLayout(vatText, Qt::AlignTrailing | Qt::AlignVCenter);
        right->addWidget(vatText);
        if (isFalse(r, "paid")) {
            auto *pay = new QPushButton(u"سجّل الدفع"_s, line);
            pay->setObjectName(u"markPaid"_s);
            pay->setProperty("variant", u"text"_s);
            // The row and the callback are copied into the handler, because the click comes long
            // after this loop and its references have ended.
            connect(pay, &QPushButton::clicked, this, [this, r, reload] {
                background::spawn(u"purchase paid"_s, this, [this, r, reload] { return markPaid(r, reload); });
            });
            right->addWidget(pay);
        }
        h->addLayout(right);
        list->addWidget(new ui::Card({.child = line, .inset = QMargins(14, 10, 14, 10)}, content));
    }
    list->addStretch(1);
    return scroll;
}

void PurchasesScreen::openForm()
{
    // Checked before the form is built, so nobody fills in an invoice that cannot be sent.
    if (!_services.connectivity().online()) {
        showSnack(this, u"تسجيل المشتريات يحتاج إنترنت"_s, true);
        return;
    }
    if (_form)
        _form->deleteLater();
    _form = new PurchaseForm(_services, _stack);
    connect(_form, &PurchaseForm::closed, this, &PurchasesScreen::_closeForm);
    _stack->addWidget(_form);
    _stack->setCurrentWidget(_form);
}

// Runs inside the form's own signal, possibly from its save coroutine, so the form is deleted
// later and not on the spot. Clearing _form keeps openForm from deleting it a second time. A
// cancelled form leaves the loaded list as it is.
void PurchasesScreen::_closeForm(bool saved)
{
    _stack->setCurrentWidget(_listPage);
    if (_form) {
        _stack->removeWidget(_form);
        _form->deleteLater();
        _form = nullptr;
    }
    if (saved) {
        showSnack(this, u"تمت إضافة فاتورة الشراء — ضريبتها تنخصم في إقرارك"_s);
        ++_reload;
        _makeView();
    }
}

// Takes the row by value, since the page that held it may be rebuilt during the wait.
QCoro::Task<> PurchasesScreen::markPaid(QJsonObject row, ui::AsyncView<Rows>::Reload reload)
{
    auto alive = ui::alive(this);
    std::optional<QString> failure;
    try {
        const QString id = textOrNone(row.value(u"id"_s)).value_or(QString());
        // The id becomes part of the filter text, "eq." followed by the id. An unfit one throws
        // into the catch below, so no update is sent and the user sees an error as with a failed
        // request.
        if (!isFilterId(id))
            throw std::invalid_argument("purchase id unfit for a filter");
        QJsonObject values;
        values.insert(u"paid"_s, true);
        // The local calendar day is used, which near midnight can differ from the UTC day.
        values.insert(u"paid_at"_s, isoDate(Clock::now().toLocalTime().date()));
        Query filter{{u"id"_s, u"eq."_s + id}};
        const QString table = u"purchase_invoices"_s;
        co_await _services.api().update(table, values, filter);
    } catch (const std::exception &e) {
        failure = friendlyError(e);
    }
    // The screen may have been destroyed during the update, so this check comes before the message
    // and the reload.
    if (!alive)
        co_return;
    if (failure) {
        showSnack(this, *failure, true);
        co_return;
    }
    showSnack(this, u"تم تسجيل الدفع للمورد"_s);
    // Reads the rows again only after a success; with paid now true, the card loses its unpaid
    // chip and its pay button.
    co_await reload();
}

void PurchasesScreen::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    const QSize s = _add->sizeHint().expandedTo(QSize(150, 52));
    // In a right-to-left layout the button sits at the left edge, otherwise at the right. For a
    // screen of 400 by 700 and a button of 150 by 52, x is 20 or 230 and y is 628. The screen's
    // own size can be used because the stack fills it without margins.
    const int x = layoutDirection() == Qt::RightToLeft ? 20 : width() - s.width() - 20;
    _add->setGeometry(x, height() - s.height() - 20, s.width(), s.height());
    _add->raise();
}
