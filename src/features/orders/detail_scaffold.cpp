/*
 * Builds the bottom sheet that shows one document: number, status, buyer, lines, totals, notes and
 * action buttons. The caller fills a Fields value and setFields() makes a whole new page from it,
 * which replaces the one in the scroll area. The sheet's height is a share of the parent's height,
 * held in _share; setHeightShare() changes it and _fitHeight() applies it, also after a resize. An
 * event filter on the surface turns a drag of its top strip into a new share.
 */
#include "features/orders/detail_scaffold.h"

#include "core/api.h"
#include "core/background.h"
#include "data/sale_choices.h"
#include "features/orders/receipt_preview.h"
#include "core/format.h"
#include "ui/theme.h"
#include "ui/text.h"
#include "ui/zatca_chip.h"

#include <QEvent>
#include <QGridLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The height of the strip at the top of the sheet that drags it.
constexpr int kGrip = 28;

// The size goes through the theme's px() first, so callers give the unscaled size.
QLabel *cell(const QString &text, int px, int weight, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setStyleSheet(u"font-size: %1px; font-weight: %2;"_s.arg(currentTheme().px(px)).arg(weight));
    return l;
}

// Label at the start, value at the end.
QWidget *row(const QString &label, const QString &value, bool strong, QWidget *parent)
{
    auto *w = new QWidget(parent);
    w->setObjectName(u"totalRow"_s);
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 2, 0, 2);
    const int px = strong ? 17 : 14;
    auto *l = cell(label, px, strong ? 900 : 400, w);
    l->setObjectName(u"totalLabel"_s);
    auto *v = cell(value, px, strong ? 900 : 700, w);
    v->setObjectName(u"totalValue"_s);
    v->setWordWrap(false);
    h->addWidget(l, 1);
    h->addWidget(v);
    return w;
}

} // namespace

QString awaitingClearanceNote()
{
    return u"فاتورة شركة بانتظار اعتماد الهيئة — لا تُسلَّم قبل الاعتماد"_s;
}

QString returnAfterClearanceNote()
{
    return u"المرتجع بعد اعتماد الهيئة للفاتورة — أرسلها للهيئة أولاً"_s;
}

// The button has no parent yet; setFields() gives it one when it is placed among the actions.
QPushButton *DetailScaffold::actionButton(const QString &name, const QString &text, icons::Glyph glyph, bool filled)
{
    auto *b = new QPushButton(text);
    b->setObjectName(name);
    const Theme &t = currentTheme();
    if (!filled)
        b->setProperty("variant", u"outlined"_s);
    b->setIcon(icons::icon(glyph, filled ? t.colors.onPrimary : t.colors.primary, 20));
    return b;
}

// The document is passed as a function and built at the click, so the preview shows the data of
// that moment and nothing is built for a sheet that is never printed.
QPushButton *DetailScaffold::printShareAction(std::function<ReceiptDoc()> doc)
{
    auto *b = actionButton(u"printShare"_s, u"طباعة / مشاركة"_s, icons::print, true);
    connect(b, &QPushButton::clicked, this, [this, doc] {
        background::spawn(u"receipt preview"_s, this, [this, doc] { return showReceiptPreview(this, doc()); });
    });
    return b;
}

// The sending state is fixed when the button is made. To show a start or an end of sending, the
// caller makes a new button and calls setFields() again.
QPushButton *DetailScaffold::resendAction(std::function<QCoro::Task<>()> resend, bool sending)
{
    auto *b = actionButton(u"resendEinvoice"_s, sending ? u"جاري…"_s : u"إعادة الإرسال للهيئة"_s, icons::send, false);
    b->setEnabled(!sending);
    connect(b, &QPushButton::clicked, this,
            [this, resend] { background::spawn(u"resend invoice"_s, this, resend); });
    return b;
}

DetailScaffold::DetailScaffold(QWidget *context) : ui::ModalDialog(context, Placement::bottom, 760)
{
    setObjectName(u"detailSheet"_s);
    // The vertical policy is fixed because _fitHeight() sets the height, not the content.
    surface()->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    surface()->installEventFilter(this);
    _scroll = new QScrollArea(surface());
    _scroll->setObjectName(u"detailScroll"_s);
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    body()->addWidget(_scroll, 1);
}

// The quantity is read from "quantity", or from "qty" when that key is absent. Only an absent key
// counts as missing: a JSON null is present and is read as it stands. A price of 5 with quantity 3
// and no total gives 15; without a quantity it gives 5.
std::pair<QString, QString> DetailScaffold::itemRow(const QJsonObject &item)
{
    const QString name = textOrNone(item.value(u"name"_s)).value_or(QString());
    const QJsonValue quantity = item.value(u"quantity"_s);
    const QJsonValue counted = quantity.isUndefined() ? item.value(u"qty"_s) : quantity;
    const QJsonValue total = item.value(u"total"_s);
    // Without a line total the amount is price × the quantity shown (1 when the line has none), as the
    // receipt of the same row reads it.
    const double amount = !total.isUndefined() ? numberOf(total)
                                               : numberOf(item.value(u"price"_s)) * (counted.isUndefined() ? 1.0 : numberOf(counted));
    return {name + u" × "_s + qty(numberOf(counted)), money(amount)};
}

// May be called again while the sheet is open, to show new data. The page is built completely
// before the old one is taken out.
void DetailScaffold::setFields(Fields f)
{
    auto *page = new QWidget;
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(4, 0, 4, 8);
    col->setSpacing(8);

    auto *head = new QHBoxLayout;
    auto *number = cell(ltr(f.number), 20, 900, page);
    number->setObjectName(u"detailNumber"_s);
    number->setWordWrap(false);
    // The number reads left to right but sits at the start of the head like the rest of the sheet.
    ui::alignToLayout(number);
    head->addWidget(number, 1);
    auto *chip = new ui::ZatcaChip(f.status, page);
    chip->setObjectName(u"detailStatus"_s);
    head->addWidget(chip, 0, Qt::AlignVCenter);
    col->addLayout(head);

    QString meta = ltr(dateTimeKsa(f.issuedAt));
    if (f.paymentMethod)
        meta += u" • "_s + paymentMethodLabel(*f.paymentMethod);
    auto *when = ui::label(meta, textRole::body, page);
    when->setObjectName(u"detailMeta"_s);
    ui::setMuted(when);
    col->addWidget(when);

    if (f.buyer) {
        const QJsonObject &b = *f.buyer;
        // The VAT number is preferred, then the commercial registration number, then nothing; the
        // name line is shown in each case.
        const QString id = textOrNone(b.value(u"vat_number"_s)).value_or(textOrNone(b.value(u"cr_number"_s)).value_or(QString()));
        auto *buyer = cell(u"المشتري: "_s + textOrNone(b.value(u"name"_s)).value_or(QString()) + u" — "_s + ltr(id), 14, 700, page);
        buyer->setObjectName(u"detailBuyer"_s);
        col->addWidget(buyer);
    }

    col->addSpacing(4);
    for (const QJsonObject &item : std::as_const(f.items)) {
        const auto [text, amount] = itemRow(item);
        auto *line = new QWidget(page);
        line->setObjectName(u"itemRow"_s);
        auto *h = new QHBoxLayout(line);
        h->setContentsMargins(0, 2, 0, 2);
        auto *name = cell(text, 14, 400, line);
        name->setObjectName(u"itemText"_s);
        auto *value = cell(amount, 14, 700, line);
        value->setObjectName(u"itemAmount"_s);
        value->setWordWrap(false);
        h->addWidget(name, 1);
        h->addWidget(value);
        col->addWidget(line);
    }

    col->addWidget(ui::divider(page));
    // The discount row appears only above 0; the other three totals have a row even when they are
    // 0.
    if (f.totals.discount > 0)
        col->addWidget(row(u"الخصم"_s, ltr(u"− "_s + money(f.totals.discount)), false, page));
    col->addWidget(row(u"قبل الضريبة"_s, money(f.totals.subtotal), false, page));
    col->addWidget(row(u"الضريبة"_s, money(f.totals.vat), false, page));
    col->addWidget(row(u"الإجمالي"_s, money(f.totals.total) + u" "_s + u"⃁"_s, true, page));

    for (const Note &n : std::as_const(f.notes)) {
        auto *note = cell(n.text, 14, 700, page);
        note->setObjectName(u"detailNote"_s);
        // setStyleSheet() replaces the old sheet, so the colour is appended to keep the font size
        // and weight set by cell().
        note->setStyleSheet(note->styleSheet() + u" color: %1;"_s.arg(n.color.name()));
        col->addWidget(note);
    }

    // The buttons wrap onto a second line when the sheet is narrow.
    auto *actions = new QWidget(page);
    actions->setObjectName(u"detailActions"_s);
    auto *grid = new QGridLayout(actions);
    grid->setContentsMargins(0, 4, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    constexpr int perLine = 3;
    // Every column gets the same stretch, even an empty one, so a single button takes about a
    // third of the line and not all of it.
    for (int c = 0; c < perLine; ++c)
        grid->setColumnStretch(c, 1);
    for (int i = 0; i < f.actions.size(); ++i) {
        QWidget *button = f.actions.at(i);
        // The page now owns the button, so it is deleted with the page when that is replaced,
        // unless the same button is placed again.
        button->setParent(actions);
        button->setMinimumHeight(44);
        // Counts in threes: the button at index 3 starts the second line, at row 1, column 0.
        grid->addWidget(button, i / perLine, i % perLine);
    }
    col->addWidget(actions);
    col->addStretch(1);
    _actions = f.actions;

    // Replacing the page keeps where the content was scrolled to.
    const int at = _scroll->verticalScrollBar() ? _scroll->verticalScrollBar()->value() : 0;
    // setWidget() would delete the old page at once. Taking it out and deleting it later lets a
    // click handler of one of its own buttons call setFields() and still return normally.
    if (QWidget *old = _scroll->takeWidget())
        old->deleteLater();
    _scroll->setWidget(page);
    _scroll->verticalScrollBar()->setValue(at);
}

// The share is clamped between openHeight and maxHeight, so a drag can neither shrink the sheet
// below its opening height nor pass the upper limit.
void DetailScaffold::setHeightShare(double share)
{
    _share = std::clamp(share, openHeight, maxHeight);
    _fitHeight();
}

void DetailScaffold::_fitHeight()
{
    if (!parentWidget())
        return;
    // Never above the room the sheet's frame leaves at the top of the window.
    const int room = parentWidget()->height() - layout()->contentsMargins().top();
    // With a parent 800 high, a top margin of 40 and a share of 0.97, the share asks for 776 but
    // the room is 760, so the sheet is 760 high.
    surface()->setFixedHeight(std::min(room, int(parentWidget()->height() * _share)));
}

void DetailScaffold::resizeEvent(QResizeEvent *e)
{
    ui::ModalDialog::resizeEvent(e);
    // The share stays the same while the window changes, so the pixel height has to be worked out
    // again.
    _fitHeight();
}

// A left press within the grip strip starts a drag, moves change the height and a release ends it.
// These events are consumed by returning true; everything else goes on to the base class,
// including presses lower on the surface.
bool DetailScaffold::eventFilter(QObject *o, QEvent *e)
{
    if (o == surface() && parentWidget()) {
        switch (e->type()) {
        case QEvent::MouseButtonPress: {
            auto *m = static_cast<QMouseEvent *>(e);
            if (m->button() == Qt::LeftButton && m->position().y() < kGrip) {
                // Global positions are used because the surface changes its height under the
                // pointer, which would shift local ones.
                _dragFrom = int(m->globalPosition().y());
                _dragShare = _share;
                return true;
            }
            break;
        }
        case QEvent::MouseMove:
            if (_dragFrom) {
                // Upward is positive, and the share is always counted from the one at the press.
                // In a parent 800 high, moving up 80 adds 0.1 to it. Since steps are not summed, a
                // drag past a limit follows the pointer again as soon as it comes back.
                const double moved = *_dragFrom - static_cast<QMouseEvent *>(e)->globalPosition().y();
                setHeightShare(_dragShare + moved / std::max(1, parentWidget()->height()));
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (_dragFrom) {
                _dragFrom.reset();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return ui::ModalDialog::eventFilter(o, e);
}
