/*
 * Builds one row of the cart from the line at a fixed index and turns taps into calls on the
 * shared PosState. The constructor reads the line to fill the widgets, while the handlers read it
 * again through _line(), so they act on the quantity and free flag of that moment. No handler
 * updates the row's own widgets; a change shows when the row is rebuilt. The index must therefore
 * stay inside the cart for as long as the row answers clicks.
 */
#include "features/pos/cart_row.h"

#include "core/background.h"
#include "core/json_text.h"
#include "ui/theme.h"
#include "features/pos/cart_totals.h"
#include "features/pos/pos_state.h"
#include "features/pos/ask_qty.h"
#include "ui/snack.h"
#include "ui/alive.h"
#include "ui/icons.h"
#include "ui/text.h"

#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The tonal quantity button: 36 x 36 with an 18-pixel icon.
QToolButton *tonalButton(icons::Glyph g, QWidget *parent)
{
    const ThemeColors &c = currentTheme().colors;
    auto *b = new QToolButton(parent);
    b->setIcon(icons::icon(g, c.onSurface, 18));
    b->setIconSize({18, 18});
    b->setFixedSize(36, 36);
    // The radius is half of the fixed 36 pixels, which makes the button a circle; change the two
    // together.
    b->setStyleSheet(u"QToolButton { background: %1; border-radius: 18px; }"_s.arg(c.secondaryContainer.name()));
    return b;
}

QString textOf(const QJsonValue &v)
{
    // Accepts an id or name stored as text or as a number: 42 gives "42", and any other JSON type
    // gives an empty string. Fifteen digits keep whole ids up to that length out of exponent form.
    return v.isString() ? v.toString() : v.isDouble() ? QString::number(v.toDouble(), 'g', 15) : QString();
}

} // namespace

CartRow::CartRow(PosState &state, qsizetype index, const QList<QJsonObject> &specialists, QWidget *parent)
    : QWidget(parent), _state(state), _index(index)
{
    setObjectName(u"cartRow"_s);
    // This reference points into the state's cart, so it serves the constructor alone and no
    // handler captures it.
    const CartLine &l = _line();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 6, 6, 6);
    row->setSpacing(6);

    auto *text = new QVBoxLayout;
    text->setSpacing(2);
    auto *name = new QLabel(l.name, this);
    name->setObjectName(u"cartRowName"_s);
    ui::setTextRole(name, textRole::titleSmall);
    // The name's own width is ignored in the layout, so a long product name cannot widen the row
    // and push the buttons out.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    ui::alignToLayout(name);
    text->addWidget(name);
    _amount = ui::label(lineAmountText(l), textRole::bodySmall, this);
    _amount->setObjectName(u"cartRowAmount"_s);
    _amount->setWordWrap(false);
    ui::alignToLayout(_amount);
    if (l.free)
        _amount->setStyleSheet(u"color: %1;"_s.arg(tone::green.name()));
    else
        ui::setMuted(_amount);
    text->addWidget(_amount);
    if (!specialists.isEmpty()) {
        _specialist = new QComboBox(this);
        _specialist->setObjectName(u"cartRowSpecialist"_s);
        // The first entry carries empty data, which the handler below reads as no specialist.
        _specialist->addItem(u"— المختص —"_s, QString());
        for (const QJsonObject &s : specialists)
            _specialist->addItem(textOf(s.value(u"name"_s)), textOf(s.value(u"id"_s)));
        // findData gives -1 for an id that is no longer in the list, and qMax turns that into
        // entry 0. Only the display falls back; the cart line keeps its id until the operator
        // picks something.
        const int at = l.specialistId ? _specialist->findData(*l.specialistId) : 0;
        _specialist->setCurrentIndex(qMax(0, at));
        // activated fires for the operator's choice only, so setting the index in code does not
        // write to the cart. The list is captured by value because the constructor's reference may
        // not outlive the call.
        connect(_specialist, &QComboBox::activated, this, [this, specialists](int i) {
            const QString value = _specialist->itemData(i).toString();
            _state.changeLine(_index, [&](CartLine &line) {
                line.specialistId = value.isEmpty() ? std::nullopt : std::optional<QString>(value);
                // Cleared before the search, so a new id is never left paired with the previous
                // specialist's name.
                line.specialistName.reset();
                for (const QJsonObject &s : specialists)
                    if (!value.isEmpty() && textOf(s.value(u"id"_s)) == value) {
                        line.specialistName = textOf(s.value(u"name"_s));
                        break;
                    }
            });
        });
        text->addWidget(_specialist);
    }
    row->addLayout(text, 1);

    _free = new QToolButton(this);
    _free->setObjectName(u"cartRowFree"_s);
    _free->setIcon(icons::icon(icons::gift, l.free ? tone::green : currentTheme().colors.muted, 20));
    _free->setToolTip(l.free ? u"إلغاء المجاني"_s : u"اجعله مجانياً (هدية)"_s);
    if (!l.free) {
        auto *fade = new QGraphicsOpacityEffect(_free);
        fade->setOpacity(0.55);
        _free->setGraphicsEffect(fade);
    }
    connect(_free, &QToolButton::clicked, this, [this] {
        // The new flag is worked out before changeLine runs and is captured by value, so the
        // change itself does not read the cart.
        const bool free = !_line().free;
        _state.changeLine(_index, [free](CartLine &line) { line.setFree(free); });
    });
    row->addWidget(_free);

    _minus = tonalButton(icons::remove, this);
    _minus->setObjectName(u"cartRowMinus"_s);
    // From a quantity of 1 this asks for 0, and setQty decides what becomes of the line.
    connect(_minus, &QToolButton::clicked, this, [this] { _state.setQty(_index, _line().qty - 1); });
    row->addWidget(_minus);
    _qty = new QToolButton(this);
    _qty->setObjectName(u"cartRowQty"_s);
    _qty->setText(QString::number(l.qty));
    _qty->setMinimumWidth(32);
    ui::setTextRole(_qty, textRole::titleSmall);
    connect(_qty, &QToolButton::clicked, this, [this] {
        background::spawn(u"cart quantity"_s, this, [this]() -> QCoro::Task<> {
            // Everything needed after the wait is copied into locals first, because this row may
            // be gone by the time the quantity is entered. After co_await nothing may touch the
            // row's members. With a remembered index of 2 and only two lines left, the answer is
            // dropped.
            const QString productId = _line().productId;
            const qsizetype index = _index;
            PosState *state = &_state;
            QPointer<PosState> guard(state);
            const std::optional<int> n = co_await askQty(this, _line().name);
            // The row is rebuilt after every change; the line is found again by its place and product.
            if (!n || !guard || index >= guard->cart().size() || guard->cart().at(index).productId != productId)
                co_return;
            guard->setQty(index, *n);
        });
    });
    row->addWidget(_qty);
    _plus = tonalButton(icons::add, this);
    _plus->setObjectName(u"cartRowPlus"_s);
    connect(_plus, &QToolButton::clicked, this, [this] {
        // An increase can be refused, in which case the text of the result is shown to the
        // operator.
        if (const ActionResult changed = _state.setQty(_index, _line().qty + 1); !changed)
            showSnack(this, changed.text(), true);
    });
    row->addWidget(_plus);
}

const CartLine &CartRow::_line() const
{
    // The reference holds only until the cart changes, so fetch it anew instead of keeping it.
    return _state.cart().at(_index);
}
