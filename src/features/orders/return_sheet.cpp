/*
 * Lets the operator count items of one invoice and issue a return for them. openReturn() reads the
 * order from the server when the caller has no row, then shows the sheet and waits for it; the
 * buttons change _counts, which _showCounts() writes into the rows. submit() keeps a fixed order:
 * create_return on the server, the issue of the credit note, closing, a message, and printing. A
 * failed issue does not undo the return, while a failed create_return leaves the sheet open for
 * another try. Because a wait can outlast the sheet, later steps check that it is still shown
 * before they use it.
 */
#include "features/orders/return_sheet.h"

#include "app/app_services.h"
#include "core/api.h"
#include "core/background.h"
#include "core/clock.h"
#include "core/json_values.h"
#include "core/format.h"
#include "core/ids.h"
#include "data/einvoice_request.h"
#include "ui/theme.h"
#include "data/open_shift.h"
#include "features/orders/credit_note.h"
#include "features/orders/orders_query.h"
#include "printing/printer_service.h"
#include "services/business_profile.h"
#include "services/connectivity_service.h"
#include "services/shift_service.h"
#include "ui/alive.h"
#include "ui/busy_button.h"
#include "ui/icons.h"
#include "ui/labeled_field.h"
#include "ui/snack.h"
#include "ui/text.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <chrono>

using namespace Qt::StringLiterals;

namespace {

// A business buyer's credit note waits for the authority's clearance; a retail one is only reported.
constexpr std::chrono::milliseconds kIssueB2b{25000};
constexpr std::chrono::milliseconds kIssueRetail{8000};

QToolButton *stepButton(icons::Glyph glyph, const QString &name, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setIcon(icons::icon(glyph, currentTheme().colors.primary, 24));
    b->setIconSize({24, 24});
    b->setFixedSize(40, 40);
    return b;
}

// The request id makes a try sent again (after a lost answer or a time-out while the server still
// committed) give back the first return instead of a second one; the terminal lets the server check that
// the shift is this device's own.
QJsonObject returnParams(const QJsonValue &order, const QList<std::pair<QString, int>> &lines, const QString &reason,
                         const std::optional<QString> &shift, const QString &terminal, const QString &requestId)
{
    QJsonArray items;
    for (const auto &[product, n] : lines)
        items.append(QJsonObject{{u"product_id"_s, product}, {u"quantity"_s, n}});
    QJsonObject p;
    p.insert(u"p_order"_s, order);
    p.insert(u"p_items"_s, items);
    p.insert(u"p_reason"_s, reason);
    p.insert(u"p_shift"_s, orNull(shift));
    p.insert(u"p_terminal"_s, terminal);
    p.insert(u"p_request"_s, requestId);
    return p;
}

} // namespace

// Builds the sheet from top to bottom: title, one row per returnable line, reason field, submit
// button. The step buttons know their line by captured copies of its product id and sold quantity,
// not by its row.
ReturnSheet::ReturnSheet(QWidget *context, AppServices &services, QJsonObject order)
    : ui::ModalDialog(context, Placement::bottom, 600), _services(services), _order(std::move(order)), _requestId(uuidV4())
{
    setObjectName(u"returnSheet"_s);
    QVBoxLayout *b = body();
    auto *title = ui::label(u"مرتجع من "_s + ltr(textOrNone(_order.value(u"invoice_no"_s)).value_or(QString())), textRole::titleLarge,
                            surface());
    title->setObjectName(u"returnTitle"_s);
    b->addWidget(title);
    auto *lead = ui::label(u"يصدر إشعار دائن مرتبط بالفاتورة ويُرسل للهيئة، والمخزون يرجع تلقائياً."_s, textRole::body, surface());
    lead->setStyleSheet(u"font-size: %1px;"_s.arg(currentTheme().px(13)));
    b->addWidget(lead);

    auto *list = new QWidget;
    list->setProperty("transparent", true);
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    const QList<QJsonObject> lines = returnableLines(_order);
    if (lines.isEmpty()) {
        auto *hint = ui::label(u"أصناف هذي الفاتورة بدون رمز منتج — المرتجع من الموقع"_s, textRole::body, list);
        hint->setObjectName(u"returnNoLines"_s);
        ui::setMuted(hint);
        rows->addWidget(hint);
    }
    for (const QJsonObject &line : lines) {
        Row r;
        // returnableLines() has passed only lines whose product id reads as text, so the fallback
        // is not taken here.
        r.productId = textOrNone(line.value(u"product_id"_s)).value_or(QString());
        // The name label gets the quantity as it was sold, while the buttons stop at whole units:
        // 2.5 sold allows a return of 2.
        r.sold = soldWhole(line);
        auto *w = new QWidget(list);
        w->setObjectName(u"returnLine"_s);
        auto *h = new QHBoxLayout(w);
        h->setContentsMargins(0, 2, 0, 2);
        auto *name = new QLabel(textOrNone(line.value(u"name"_s)).value_or(QString()) + u" (مباع "_s + qty(numberOf(line.value(u"quantity"_s))) +
                                    u")"_s,
                                w);
        name->setWordWrap(true);
        h->addWidget(name, 1);
        r.minus = stepButton(icons::remove, u"returnMinus"_s, w);
        r.count = new QLabel(w);
        r.count->setObjectName(u"returnCount"_s);
        r.count->setAlignment(Qt::AlignCenter);
        r.count->setMinimumWidth(32);
        r.count->setStyleSheet(u"font-weight: 700; font-size: %1px;"_s.arg(currentTheme().px(16)));
        r.plus = stepButton(icons::add, u"returnPlus"_s, w);
        h->addWidget(r.minus);
        h->addWidget(r.count);
        h->addWidget(r.plus);
        const QString id = r.productId;
        const int sold = r.sold;
        connect(r.plus, &QToolButton::clicked, this, [this, id, sold] {
            _counts.plus(id, sold);
            _showCounts();
        });
        connect(r.minus, &QToolButton::clicked, this, [this, id, sold] {
            _counts.minus(id, sold);
            _showCounts();
        });
        rows->addWidget(w);
        _rows.append(r);
    }
    rows->addStretch(1);
    auto *scroll = new QScrollArea(surface());
    scroll->setObjectName(u"returnLines"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    scroll->setWidget(list);
    // At most 0.4 of the window's height; shorter lists take only what they need.
    const int room = context && context->window() ? int(context->window()->height() * 0.4) : 320;
    scroll->setMaximumHeight(room);
    // With a window 900 high `room` is 360: a list that needs 200 gets 200, one that needs 500
    // gets 360 and scrolls. Without a window `room` is 320.
    scroll->setMinimumHeight(std::min(room, list->sizeHint().height()));
    b->addWidget(scroll);
    _showCounts();

    // A missing reason is said under the field, where it concerns, not over the submit button at the foot.
    _reason = new LabeledField({.label = u"سبب الإرجاع (مطلوب)"_s,
                                .validator = [](const QString &text) -> std::optional<QString> {
                                    // Spaces alone do not count as a reason; submit() sends the
                                    // text trimmed in the same way.
                                    if (text.trimmed().isEmpty())
                                        return u"سبب الإرجاع مطلوب (تشترطه الهيئة)"_s;
                                    return std::nullopt;
                                }},
                               surface());
    _reason->setObjectName(u"returnReason"_s);
    b->addWidget(_reason);
    _submit = new ui::BusyButton({.label = u"إصدار الإشعار الدائن"_s,
                              .onPressed = [this] { background::spawn(u"return"_s, this, [this] { return submit(); }); },
                              .icon = icons::undo,
                              .expand = true},
                             surface());
    _submit->setObjectName(u"returnSubmit"_s);
    b->addWidget(_submit);
}

// An index outside the rows gives a default Row, whose null label leads to an empty text.
QString ReturnSheet::countText(int line) const
{
    return _rows.value(line).count ? _rows.value(line).count->text() : QString();
}

// Rewrites every row and not just the one pressed, because counts are kept per product: two lines
// of the same product show the same number.
void ReturnSheet::_showCounts()
{
    for (const Row &r : std::as_const(_rows))
        r.count->setText(QString::number(_counts.count(r.productId)));
}

// The flag and the button change together: submit() is public and tests the flag, so a call that
// does not come from the button is held back too.
void ReturnSheet::_setBusy(bool on)
{
    _busy = on;
    _submit->setBusy(on);
}

QCoro::Task<> ReturnSheet::submit()
{
    if (_busy)
        co_return;
    const QList<std::pair<QString, int>> lines = _counts.lines();
    if (lines.isEmpty()) {
        showSnack(this, u"اختر الأصناف المرتجعة"_s, true);
        co_return;
    }
    if (!_reason->validate())
        co_return;
    const QString reason = _reason->text().trimmed();
    auto alive = ui::alive(this);
    // `alive` is tested first, so isVisible() is not called on a destroyed sheet.
    const auto shown = [&] { return alive && isVisible(); };
    // Once the sheet has closed, messages go to the window it covered.
    const QPointer<QWidget> window = parentWidget();
    // Held apart from `this`, because the printing below runs after accept(), when the sheet may
    // already have been deleted.
    AppServices &s = _services;
    _setBusy(true);

    std::exception_ptr failure;
    try {
        const std::optional<OpenShift> &open = s.shift().current();
        const QJsonObject params = returnParams(_order.value(u"id"_s), lines, reason,
                                                open ? std::optional<QString>(open->id()) : std::nullopt,
                                                s.api().deviceId(), _requestId);
        const QJsonObject r = objectOf(co_await s.api().rpc(u"create_return"_s, params));
        // Only a JSON true counts as a business buyer; a missing field or another type is taken as
        // retail, with a time-out of 8 seconds instead of 25.
        const bool b2b = r.value(u"is_b2b"_s) == QJsonValue(true);
        QJsonObject issued;
        try {
            const QJsonObject issue = einvoiceIssueParams(EinvoiceDoc::credit, r.value(u"credit_note_id"_s));
            issued = rpcRow(co_await s.api().callFunction(u"zatca-einvoice"_s, issue, true, b2b ? kIssueB2b : kIssueRetail));
        } catch (...) {
            // The return stands without an answer from the authority: no QR, not reported.
        }
        // `issued` is still an empty object when the issue failed, so the status is then empty
        // too.
        const QString status = textOrNone(issued.value(u"status"_s)).value_or(QString());
        const QString number = textOrNone(r.value(u"number"_s)).value_or(QString());
        const ReceiptDoc note = creditNoteDoc(r, issued, reason, Clock::now());
        if (!shown())
            co_return;
        // Closes the sheet before printing, so the operator does not wait for the printer; the
        // messages below go to `window` for that reason.
        accept();
        // True for a business note without clearance while zatcaActive() holds: an empty status
        // from a failed issue waits, a status that starts with "cleared" does not, and a retail
        // note is not held back.
        const bool awaiting = b2b && s.business().zatcaActive() && !status.startsWith(u"cleared"_s);
        if (awaiting)
            showSnack(window, u"تم المرتجع "_s + ltr(number) + u" — بانتظار اعتماد الهيئة قبل الطباعة"_s);
        else
            showSnack(window, u"تم المرتجع "_s + ltr(number) + u" • "_s + money(note.total) + u" "_s + u"⃁"_s);
        if (!awaiting && s.printer().receiptPrinter().autoPrint) {
            const Seller seller = s.business().seller();
            const ActionResult printed = co_await s.printer().printReceipt(note, seller);
            if (!printed)
                showSnack(window, printed.text(), true);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // After accept() the sheet is no longer visible, so only an attempt that left it open goes on
    // to the message and the busy reset.
    if (!shown())
        co_return;
    if (failure)
        showSnack(this, friendlyError(failure), true);
    // Makes the button usable again; the next try carries the same _requestId.
    _setBusy(false);
}

QCoro::Task<bool> openReturn(QWidget *context, AppServices &services, QString orderId, std::optional<QJsonObject> order)
{
    const QPointer<QWidget> caller = context;
    // The caller may be hidden, retired or destroyed during the read; the pointer is tested first
    // because the other two tests need the widget.
    const auto shown = [&] { return caller && !ui::retired(caller.data()) && caller->isVisible(); };
    if (!services.connectivity().online()) {
        showSnack(context, u"المرتجع يحتاج إنترنت (يُصدر إشعار دائن ويُرسل للهيئة)"_s, true);
        co_return false;
    }
    if (!order) {
        std::exception_ptr failure;
        try {
            order = co_await orders::fetchOne(services.api(), orderId);
            // An order the server does not hold takes the same way out as a failed request: one
            // message, and false.
            if (!order)
                throw ApiException(404, u"الفاتورة غير موجودة بالسيرفر بعد — ارفعها أولاً"_s);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            if (shown())
                showSnack(caller, friendlyError(failure), true);
            co_return false;
        }
    }
    if (!shown())
        co_return false;
    QPointer<ReturnSheet> sheet = new ReturnSheet(caller, services, *order);
    // The result comes from the wait and not from the sheet, which may be gone by then; submit()
    // makes it Accepted once the return exists.
    const int result = co_await ui::showModal(sheet);
    if (sheet)
        sheet->deleteLater();
    co_return result == QDialog::Accepted;
}
