/*
 * Lays out the current order: its lines, the sums, the discount, buyer and loyalty controls, the
 * payment methods and the pay button. The controls write to PosState and leave their own look
 * alone; PosState::changed then leads to _refresh, which brings the widgets in line with the
 * state. The cart rows are the costly part, so they are made again only when a text key of what
 * they show differs from the last one. Paying is not done here: the button only emits
 * payRequested. The services and the state are held by reference and must outlive the panel.
 */
#include "features/pos/cart_panel.h"

#include "app/app_services.h"
#include "core/background.h"
#include "core/format.h"
#include "ui/theme.h"
#include "features/pos/b2b_picker.h"
#include "features/pos/cart_row.h"
#include "features/pos/discount_dialog.h"
#include "features/pos/extra_button.h"
#include "features/pos/loyalty_box.h"
#include "features/pos/order_type_box.h"
#include "features/pos/pos_state.h"
#include "services/business_profile.h"
#include "ui/alive.h"
#include "ui/busy_button.h"
#include "ui/empty_state.h"
#include "ui/icons.h"
#include "ui/card.h"
#include "ui/text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

struct Method {
    PaymentMethod method;
    const char16_t *label;
    icons::Glyph icon;
};
// The order here is the order of the chips, and _refresh pairs chip and method by index, so
// _payChips must be filled from this table in full.
const Method kMethods[] = {
    {PaymentMethod::cash, u"نقداً", icons::payments},
    {PaymentMethod::mada, u"مدى", icons::card},
    {PaymentMethod::card, u"بطاقة", icons::card},
    {PaymentMethod::transfer, u"تحويل بنكي", icons::bank},
};

// One summary row: the label filling the row and the amount in bold at its end.
QWidget *makeSumRow(const QString &key, const QString &label, QLabel **amount, QWidget *parent, const char *role)
{
    auto *w = new QWidget(parent);
    // The key becomes part of the object name, which is how sumRow finds the row again: "vat"
    // gives "sum_vat".
    w->setObjectName(u"sum_"_s + key);
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    auto *l = ui::label(label, role, w);
    l->setObjectName(u"sumLabel"_s);
    row->addWidget(l, 1);
    *amount = new QLabel(w);
    (*amount)->setObjectName(u"sumAmount"_s);
    ui::setTextRole(*amount, role);
    // The font is read after the role is applied, so that bold is added to what the role has set.
    QFont f = (*amount)->font();
    f.setBold(true);
    (*amount)->setFont(f);
    row->addWidget(*amount);
    return w;
}

} // namespace

CartPanel::CartPanel(AppServices &services, PosState &state, QWidget *parent)
    : QWidget(parent), _services(services), _state(state)
{
    setObjectName(u"cartPanel"_s);
    const ThemeColors &c = currentTheme().colors;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    outer->addWidget(new ui::Card({.child = content, .inset = {14, 12, 14, 14}}, this));

    // Header.
    auto *header = new QHBoxLayout;
    header->addWidget(icons::label(icons::cart, 22, c.primary, content));
    header->addWidget(ui::label(u"الطلب الحالي"_s, textRole::titleMedium, content), 1);
    _clear = new QToolButton(content);
    _clear->setObjectName(u"cartClear"_s);
    _clear->setIcon(icons::icon(icons::clearAll, c.muted, 22));
    _clear->setToolTip(u"تفريغ"_s);
    // The signal tells that this button emptied the cart; a cart emptied in another way only
    // passes through _refresh.
    connect(_clear, &QToolButton::clicked, this, [this] {
        _state.clearLines();
        emit clearedByOperator();
    });
    header->addWidget(_clear);
    col->addLayout(header);

    // Lines.
    _scroll = new QScrollArea(content);
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _lines = new QWidget;
    _lines->setObjectName(u"cartLines"_s);
    _linesLayout = new QVBoxLayout(_lines);
    _linesLayout->setContentsMargins(0, 0, 0, 0);
    _linesLayout->setSpacing(0);
    // The stretch stays the last item and pushes the rows to the top; _rebuildRows inserts in
    // front of it.
    _linesLayout->addStretch(1);
    _scroll->setWidget(_lines);
    col->addWidget(_scroll, 1);
    _empty = new ui::EmptyState({.icon = icons::scanner, .title = u"السلة فاضية"_s, .message = u"امسح باركود أو اضغط على منتج"_s},
                            content);
    _empty->setObjectName(u"cartEmpty"_s);
    col->addWidget(_empty, 1);

    // Footer.
    col->addWidget(ui::divider(content));
    _orderType = new OrderTypeBox(state, content);
    col->addWidget(_orderType);
    _discountRow = makeSumRow(u"discount"_s, u"الخصم"_s, &_discountAmount, content, textRole::body);
    _discountRow->setStyleSheet(u"color: %1;"_s.arg(tone::green.name()));
    col->addWidget(_discountRow);
    col->addWidget(makeSumRow(u"subtotal"_s, u"قبل الضريبة"_s, &_subtotal, content, textRole::body));
    col->addWidget(makeSumRow(u"vat"_s, u"ضريبة القيمة المضافة"_s, &_vat, content, textRole::body));
    col->addWidget(makeSumRow(u"total"_s, u"الإجمالي"_s, &_total, content, textRole::titleLarge));

    auto *extras = new QHBoxLayout;
    extras->setSpacing(8);
    _discount = new ExtraButton(icons::percent, content);
    _discount->setObjectName(u"discountButton"_s);
    _company = new ExtraButton(icons::business, content);
    _company->setObjectName(u"companyButton"_s);
    extras->addWidget(_discount);
    extras->addWidget(_company);
    col->addLayout(extras);
    connect(_discount, &ExtraButton::clicked, this, [this] {
        background::spawn(u"discount dialog"_s, this, [this]() -> QCoro::Task<> {
            // The state may be destroyed while the dialog is open, so it is checked through a
            // QPointer. After the wait only this local is used and not the panel, which may be
            // gone as well. A cancelled dialog gives no entry and leaves the discount as it was.
            QPointer<PosState> state(&_state);
            const std::optional<DiscountEntry> entry = co_await askDiscount(this, _state.discount(), _state.gross());
            if (entry && state)
                state->setDiscount(*entry);
        });
    });
    connect(_company, &ExtraButton::clicked, this, [this] {
        // The button works as a switch: with a buyer set, a click removes the buyer and returns to
        // a plain sale without opening the picker.
        if (_state.buyer()) {
            _state.setBuyer(std::nullopt);
            return;
        }
        background::spawn(u"buyer picker"_s, this, [this]() -> QCoro::Task<> {
            QPointer<PosState> state(&_state);
            const std::optional<Customer> buyer = co_await pickBuyer(this, _services);
            if (buyer && state)
                state->setBuyer(*buyer);
        });
    });

    _loyaltySlot = new QVBoxLayout;
    _loyaltySlot->setContentsMargins(0, 0, 0, 0);
    col->addLayout(_loyaltySlot);

    auto *chips = new QHBoxLayout;
    chips->setSpacing(6);
    for (const Method &m : kMethods) {
        auto *chip = new PayChip(QString::fromUtf16(m.label), m.icon, content);
        chip->setObjectName(u"pay_"_s + paymentMethodKey(m.method));
        // Only the state is set; _refresh marks the chip, so exactly the method held by the state
        // appears selected.
        connect(chip, &PayChip::clicked, this, [this, method = m.method] { _state.setPayment(method); });
        chips->addWidget(chip, 1);
        _payChips.append(chip);
    }
    col->addLayout(chips);

    _pay = new ui::BusyButton({.label = u"إتمام الدفع"_s,
                           .onPressed = [this] {
                               // The conditions under which _refresh enables the button are tested
                               // again at the press, so that no payment is requested for an empty
                               // cart or while one is running.
                               if (!_state.cart().isEmpty() && !_state.busy())
                                   emit payRequested();
                           },
                           .icon = icons::check,
                           .expand = true},
                          content);
    _pay->setObjectName(u"payButton"_s);
    _pay->setFixedHeight(56);
    col->addWidget(_pay);

    connect(&_state, &PosState::changed, this, [this] { _refresh(); });
    // The rows offer the business's specialists: new ones make the rows again.
    connect(&_services.business(), &BusinessProfile::changed, this, [this] {
        // The specialists are not part of the key, so _refresh would see no difference and keep
        // the old rows. Clearing the stored key forces new ones; with an empty cart both keys are
        // empty and there is nothing to make.
        _shownRows.clear();
        _refresh();
    });
    _refresh();
}

QLabel *CartPanel::sumAmount(const QString &key) const
{
    QWidget *row = sumRow(key);
    // The amount label has the same name in every sum row, so it is searched for inside its own
    // row. An unknown key gives null.
    return row ? row->findChild<QLabel *>(u"sumAmount"_s) : nullptr;
}

QWidget *CartPanel::sumRow(const QString &key) const
{
    return findChild<QWidget *>(u"sum_"_s + key);
}

QString CartPanel::_rowsKey() const
{
    // What the rows show; the rows are made again only when it changes (not on a search keystroke).
    QString key;
    // Two of product p1 at 1500 halalas, not free and without a specialist, give "p1|2|1500|0|"
    // and a line break. Whatever else a row comes to show from its line must be added here, or the
    // row stays stale when only that changes.
    for (const CartLine &l : _state.cart())
        key += l.productId + u'|' + QString::number(l.qty) + u'|' + QString::number(l.unit.halalas) + u'|' +
               (l.free ? u'1' : u'0') + u'|' + l.specialistId.value_or(QString()) + u'\n';
    return key;
}

void CartPanel::_rebuildRows()
{
    // Not deleted at once, because the change may come from a control inside one of these rows
    // whose handler is still running.
    for (CartRow *r : std::as_const(_rows))
        r->deleteLater();
    _rows.clear();
    const QList<QJsonObject> &specialists = _services.business().specialists();
    for (qsizetype i = 0; i < _state.cart().size(); ++i) {
        // A row knows its line by index, so after a line is removed or moved the rows have to be
        // made again to point to the right ones.
        auto *row = new CartRow(_state, i, specialists, _lines);
        // The old rows can still be in the layout at this point. Counting from the end puts the
        // new row after them and before the stretch all the same.
        _linesLayout->insertWidget(_linesLayout->count() - 1, row);
        _rows.append(row);
    }
}

void CartPanel::_refresh()
{
    const QString key = _rowsKey();
    if (key != _shownRows) {
        // Stored before the rebuild, so a refresh with the same cart leaves the rows alone, and
        // with them the scroll position and focus.
        _shownRows = key;
        _rebuildRows();
    }
    const bool empty = _state.cart().isEmpty();
    _clear->setVisible(!empty);
    _scroll->setVisible(!empty);
    _empty->setVisible(empty);

    _orderType->setVisible(_services.business().profile() == BusinessProfile::Profile::food);
    _orderType->refresh();
    // Taken once, so that the sums, the discount button and the pay button below all show figures
    // of the same calculation.
    const DocTotals t = _state.totals();
    _discountRow->setVisible(t.discount > 0);
    _discountAmount->setText(ltr(u"− "_s + money(t.discount)));
    _subtotal->setText(money(t.subtotal));
    _vat->setText(money(t.vat));
    _total->setText(money(t.total, true));
    // The discount shown is the one in the totals, not the entry typed, so the button lights up
    // only when an amount is really taken off.
    _discount->setState(t.discount > 0 ? u"خصم "_s + money(t.discount) : u"خصم"_s, t.discount > 0);
    const std::optional<Customer> &buyer = _state.buyer();
    _company->setState(buyer ? buyer->displayName() : u"فاتورة شركة"_s, buyer.has_value());

    // The loyalty box exists only while no buyer is chosen: choosing one drops a phone typed but not looked up.
    if (buyer && _loyalty) {
        delete _loyalty;
    } else if (!buyer && !_loyalty) {
        // A new box starts from the loyalty customer held by the state, so one chosen earlier
        // shows again if the state still has it when the buyer is removed.
        _loyalty = new LoyaltyBox(_services, _state.loyalty(), [this](std::optional<Customer> c) {
            _state.setLoyalty(std::move(c));
        });
        _loyaltySlot->addWidget(_loyalty);
    } else if (_loyalty) {
        // A choice made in the box reaches the state through its callback, so the two normally
        // agree and the box is left alone. Only when one has a customer and the other has none, or
        // the ids differ, is the state's customer put into the box.
        const std::optional<Customer> &shown = _loyalty->customer();
        const std::optional<Customer> &wanted = _state.loyalty();
        if (shown.has_value() != wanted.has_value() || (shown && shown->id != wanted->id))
            _loyalty->setCustomer(wanted);
    }

    for (qsizetype i = 0; i < _payChips.size(); ++i)
        _payChips[i]->setSelected(kMethods[i].method == _state.payment());

    // Called only on a real change, since every change of the state comes through here, even one
    // that has nothing to do with paying.
    if (_pay->busy() != _state.busy())
        _pay->setBusy(_state.busy());
    // Set after the busy state, so that this rule has the last word on whether the button can be
    // pressed.
    _pay->setEnabled(!empty && !_state.busy());
    _pay->setLabel(empty ? u"إتمام الدفع"_s : u"إتمام الدفع • "_s + money(t.total, true));
}
