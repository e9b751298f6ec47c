/*
 * Runs the cash shift of this device: opening it with a float, booking cash in and out, closing it
 * with a count, and showing or printing its report. The shift itself lives in ShiftService;
 * _update redraws the screen from it whenever the shift, connection or sales service signals a
 * change, and shows either the open card or the shift card. Each action is a coroutine started by
 * a button: it checks its input and the connection, awaits the service and reports the outcome in
 * a snack. After an await the screen may be gone, so each checks its alive guard before touching
 * members again.
 */
#include "features/shift/shift_screen.h"

#include "app/app_services.h"
#include "core/api.h"
#include "core/background.h"
#include "core/format.h"
#include "core/ids.h"
#include "core/pricing.h"
#include "ui/layout.h"
#include "ui/rebuild_gate.h"
#include "ui/theme.h"
#include "features/shift/shift_report_card.h"
#include "printing/printer_service.h"
#include "printing/shift_report.h"
#include "services/business_profile.h"
#include "services/connectivity_service.h"
#include "services/sales_service.h"
#include "services/session_service.h"
#include "services/shift_service.h"
#include "ui/alive.h"
#include "ui/busy_button.h"
#include "ui/dialog_buttons.h"
#include "ui/labeled_field.h"
#include "ui/modal_dialog.h"
#include "ui/number_text.h"
#include "ui/section_app_bar.h"
#include "ui/section_title.h"
#include "ui/snack.h"
#include "ui/spinner.h"
#include "ui/status_chip.h"
#include "ui/card.h"
#include "ui/text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QColor alpha(QColor c, double a)
{
    c.setAlphaF(a);
    return c;
}

// No value when nobody is signed in. Opening a shift passes that on as it is, while cash moves and
// closing send an empty name instead.
std::optional<QString> operatorName(AppServices &s)
{
    const auto &op = s.session().activeOperator();
    if (!op)
        return std::nullopt;
    return op->displayName();
}

// A missing, non-ISO or otherwise unreadable time gives a dash rather than an invalid date.
QString dateOrDash(const QJsonValue &v)
{
    const QDateTime at = QDateTime::fromString(textOrNone(v).value_or(QString()), Qt::ISODateWithMs);
    return at.isValid() ? ltr(dateTimeKsa(at)) : u"—"_s;
}

// The fields live inside the dialog, so these pointers hold only as long as it does; the caller
// reads the texts before it lets the dialog go.
struct MoveDialog {
    ui::ModalDialog *dialog;
    LabeledField *amount;
    LabeledField *reason;
};

// Builds the dialog without showing it. The direction changes only the wording here; the sign of
// the move is settled by the direction that cashMove passes to the service.
MoveDialog makeMoveDialog(QWidget *context, CashDirection direction)
{
    const bool in = direction == CashDirection::in;
    auto *d = new ui::ModalDialog(context);
    d->setObjectName(u"cashMoveDialog"_s);
    d->body()->addWidget(ui::label(in ? u"إيداع نقدي في الصندوق"_s : u"سحب نقدي من الصندوق"_s,
                                   textRole::titleLarge, d->surface()));
    auto *amount = new LabeledField({.label = u"المبلغ"_s, .keyboard = LabeledField::Keyboard::decimal,
                                     .autofocus = true},
                                    d->surface());
    amount->setObjectName(u"moveAmount"_s);
    ui::limitToNumber(amount->edit());
    auto *reason = new LabeledField({.label = u"السبب"_s,
                                     .hint = in ? u"مثال: فكة من المدير"_s : u"مثال: شراء ثلج، توريد للبنك"_s,
                                     .maxLength = 200},
                                    d->surface());
    reason->setObjectName(u"moveReason"_s);
    d->body()->addWidget(amount);
    d->body()->addWidget(reason);
    ui::addDialogButtons(d, {.ok = u"حفظ"_s, .okName = u"dialogOk"_s, .cancelName = u"dialogCancel"_s});
    return {d, amount, reason};
}

struct CloseDialog {
    ui::ModalDialog *dialog;
    LabeledField *cash;
    LabeledField *card;
    LabeledField *notes;
};

// Both amounts come back as typed text, and close() decides what is valid: the cash count is
// required, while the card total and notes may stay empty.
CloseDialog makeCloseDialog(QWidget *context)
{
    auto *d = new ui::ModalDialog(context);
    d->setObjectName(u"closeShiftDialog"_s);
    d->setBarrierDismissible(false);
    d->body()->addWidget(ui::label(u"إقفال الوردية"_s, textRole::titleLarge, d->surface()));
    d->body()->addWidget(ui::label(u"عدّ النقد اللي في الصندوق (مع العهدة) واكتبه. المتوقع يطلع لك بعد الإقفال."_s,
                                   textRole::body, d->surface()));
    auto *cash = new LabeledField({.label = u"النقد المعدود في الصندوق *"_s,
                                   .keyboard = LabeledField::Keyboard::decimal, .autofocus = true},
                                  d->surface());
    cash->setObjectName(u"countedCash"_s);
    ui::limitToNumber(cash->edit());
    auto *card = new LabeledField({.label = u"إجمالي الشبكة من تقرير جهاز مدى (اختياري)"_s,
                                   .keyboard = LabeledField::Keyboard::decimal},
                                  d->surface());
    card->setObjectName(u"countedCard"_s);
    ui::limitToNumber(card->edit());
    auto *notes = new LabeledField({.label = u"ملاحظات (اختياري)"_s, .maxLength = 500}, d->surface());
    notes->setObjectName(u"closeNotes"_s);
    d->body()->addWidget(cash);
    d->body()->addWidget(card);
    d->body()->addWidget(notes);
    ui::addDialogButtons(d, {.ok = u"إقفال"_s, .okName = u"dialogOk"_s, .cancelName = u"dialogCancel"_s});
    return {d, cash, card, notes};
}

} // namespace

ShiftScreen::ShiftScreen(AppServices &services, QWidget *parent) : QWidget(parent), _services(services)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new ui::SectionAppBar(services.syncStatus(), {.title = u"الوردية والصندوق"_s}, this));
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *page = new QWidget(scroll);
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(12);
    scroll->setWidget(page);
    outer->addWidget(scroll, 1);

    _reportBox = new QVBoxLayout;
    _reportBox->setContentsMargins(0, 0, 0, 0);
    col->addLayout(_reportBox);

    // No open shift: the float and the open button.
    auto *openBody = new QWidget(page);
    auto *oc = new QVBoxLayout(openBody);
    oc->setContentsMargins(0, 0, 0, 0);
    oc->addWidget(ui::label(u"افتح وردية جديدة"_s, textRole::titleMedium, openBody));
    auto *hint = ui::label(u"اكتب المبلغ النقدي الموجود في الصندوق الآن (العهدة/الفكة). كل فاتورة بعدها تنحسب على ورديتك."_s,
                           textRole::body, openBody);
    ui::setMuted(hint);
    oc->addWidget(hint);
    _opening = new LabeledField({.label = u"العهدة الافتتاحية"_s, .keyboard = LabeledField::Keyboard::decimal},
                                openBody);
    _opening->setObjectName(u"openingCash"_s);
    // Starts at 0, a valid float, so a shift with an empty drawer can be opened without typing.
    _opening->setText(u"0"_s);
    ui::limitToNumber(_opening->edit());
    auto *suffix = new QLabel(u"ر.س"_s, _opening);
    auto *fieldRow = new QHBoxLayout;
    fieldRow->addWidget(_opening, 1);
    fieldRow->addWidget(suffix);
    oc->addLayout(fieldRow);
    // The press only starts the coroutine; open() itself turns away a second press while one is
    // running.
    _openButton = new ui::BusyButton(
        {.label = u"فتح الوردية"_s,
         .onPressed = [this] { background::spawn(u"shift open"_s, this, [this] { return open(); }); },
         .expand = true},
        openBody);
    _openButton->setObjectName(u"openShift"_s);
    oc->addWidget(_openButton);
    _openCard = new ui::Card({.child = openBody}, page);
    col->addWidget(_openCard);

    // An open shift: its figures, the cash moves and the close.
    auto *shiftBody = new QWidget(page);
    auto *sc = new QVBoxLayout(shiftBody);
    sc->setContentsMargins(0, 0, 0, 0);
    sc->addWidget(ui::label(u"وردية مفتوحة"_s, textRole::titleMedium, shiftBody));
    _shiftRows = new QVBoxLayout;
    _shiftRows->setSpacing(0);
    sc->addLayout(_shiftRows);
    auto *moves = new QHBoxLayout;
    auto *in = new QPushButton(u"إيداع"_s, shiftBody);
    in->setObjectName(u"cashIn"_s);
    in->setProperty("variant", u"outlined"_s);
    auto *out = new QPushButton(u"سحب"_s, shiftBody);
    out->setObjectName(u"cashOut"_s);
    out->setProperty("variant", u"outlined"_s);
    connect(in, &QPushButton::clicked, this,
            [this] { background::spawn(u"cash in"_s, this, [this] { return cashMove(CashDirection::in); }); });
    connect(out, &QPushButton::clicked, this,
            [this] { background::spawn(u"cash out"_s, this, [this] { return cashMove(CashDirection::out); }); });
    moves->addWidget(in, 1);
    moves->addWidget(out, 1);
    sc->addLayout(moves);
    _closeButton = new ui::BusyButton(
        {.label = u"إقفال الوردية والموازنة"_s,
         .onPressed = [this] { background::spawn(u"shift close"_s, this, [this] { return close(); }); },
         .expand = true},
        shiftBody);
    _closeButton->setObjectName(u"closeShift"_s);
    sc->addWidget(_closeButton);
    _shiftCard = new ui::Card({.child = shiftBody, .borderColor = alpha(tone::green, 0.4)}, page);
    col->addWidget(_shiftCard);

    col->addWidget(new ui::SectionTitle({.title = u"ورديات هذا الجهاز"_s}, page));
    _recentBox = new QVBoxLayout;
    _recentBox->setSpacing(8);
    col->addLayout(_recentBox);
    col->addStretch(1);

    // Signals from three services share one gate, and _update reports back to it, so the gate must
    // exist before the first _update below.
    _gate = new ui::RebuildGate(this, [this] { _update(); });
    connect(&services.shift(), &ShiftService::changed, _gate, &ui::RebuildGate::request);
    connect(&services.connectivity(), &ConnectivityService::changed, _gate, &ui::RebuildGate::request);
    connect(&services.sales(), &SalesService::changed, _gate, &ui::RebuildGate::request);
    // A list read while the server was away is empty; it comes again with the connection.
    connect(&services.connectivity(), &ConnectivityService::backOnline, this, [this] { _reloadRecent(); });
    _update();
    _reloadRecent();
    // After the first frame: the server's word on the open shift.
    QTimer::singleShot(0, this, [s = &_services.shift()] {
        background::spawn(u"shift"_s, s, [s] { return s->refresh(); });
    });
}

// Redraws everything that depends on the open shift. It is called by the gate and also directly
// after _busy changes, so it must be fit to run at any time and any number of times.
void ShiftScreen::_update()
{
    _gate->done();
    const auto &current = _services.shift().current();
    _openCard->setVisible(!current);
    _shiftCard->setVisible(current.has_value());
    // Both buttons follow the one flag, since opening and closing exclude each other.
    _openButton->setBusy(_busy);
    _closeButton->setBusy(_busy);
    // The rows are thrown away and built anew each time; with no open shift the list stays empty
    // behind the hidden card.
    ui::clearLayout(_shiftRows);
    if (!current)
        return;
    QWidget *parent = _shiftCard->child();
    const auto row = [&](const QString &label, const QString &value) {
        _shiftRows->addWidget(shift_ui::kv(label, value, parent));
    };
    row(u"فتحها"_s, current->openedBy().value_or(u"—"_s));
    if (const auto start = current->startTime())
        row(u"من"_s, ltr(dateTimeKsa(*start)));
    row(u"العهدة الافتتاحية"_s, money(current->openingCash(), true));
    row(u"فواتير مرفوعة"_s, QString::number(current->orders()));
    // Counted on this device, unlike the uploaded invoices above, which come with the shift. With
    // 3 waiting, close() will first try to send those 3.
    const int pending = _services.sales().pendingCount();
    if (pending > 0)
        row(u"بانتظار الرفع"_s, QString::number(pending));
}

// Replaces the report on show; no value removes it. _report and the card change together, so
// print() prints the report that is on the screen.
void ShiftScreen::_showReport(std::optional<QJsonObject> report)
{
    _report = std::move(report);
    ui::clearLayout(_reportBox);
    // clearLayout has disposed of the old card, so the pointer must not outlive it.
    _reportCard = nullptr;
    if (!_report)
        return;
    _reportCard = new ShiftReportCard(
        *_report, [this] { background::spawn(u"shift report print"_s, this, [this] { return print(); }); }, this);
    _reportBox->addWidget(_reportCard);
}

QCoro::Task<> ShiftScreen::open()
{
    if (_busy)
        co_return;
    const auto a = ui::readNumber(_opening->text());
    // Zero is a valid float; text that does not read as a number, or a negative one, is refused
    // before anything is sent.
    if (!a || *a < 0) {
        showSnack(this, u"اكتب مبلغ العهدة (صفر إذا ما فيه)"_s, true);
        co_return;
    }
    if (!_services.connectivity().online()) {
        showSnack(this, u"فتح الوردية يحتاج إنترنت"_s, true);
        co_return;
    }
    // Taken before the first await: the coroutine can resume after the screen has been deleted,
    // and then even reading _busy would be invalid.
    auto alive = ui::alive(this);
    _busy = true;
    _update();
    const auto &op = _services.session().activeOperator();
    // Copied now, because the operator behind the reference may change while the call is awaited.
    const std::optional<QString> empId = op ? op->empId : std::nullopt;
    const std::optional<QString> name = operatorName(_services);
    const ActionResult opened = co_await _services.shift().open(_services.branchId(), empId, name, *a);
    if (!alive)
        co_return;
    // Cleared before _update, which hands the flag to the buttons; the other way round they would
    // stay busy. The old report goes whether or not the shift was opened.
    _busy = false;
    _showReport(std::nullopt);
    _update();
    if (!opened)
        showSnack(this, opened.text(), true);
    else
        showSnack(this, u"تم فتح الوردية"_s);
}

QCoro::Task<> ShiftScreen::cashMove(CashDirection direction)
{
    // Asked before the dialog appears, so nobody types a move that cannot be sent.
    if (!_services.connectivity().online()) {
        showSnack(this, u"حركة الصندوق تحتاج إنترنت"_s, true);
        co_return;
    }
    auto alive = ui::alive(this);
    MoveDialog d = makeMoveDialog(this, direction);
    // The dialog can be destroyed while it is awaited, for instance along with its parent; the
    // QPointer then turns null and the fields are not read.
    QPointer<ui::ModalDialog> dialog = d.dialog;
    const int result = co_await ui::showModal(dialog);
    QString amountText, reason;
    if (dialog) {
        amountText = d.amount->text();
        reason = d.reason->text().trimmed();
        dialog->deleteLater();
    }
    if (result != QDialog::Accepted || !alive)
        co_return;
    const auto a = ui::readNumber(amountText);
    // Unlike the opening float, a move of 0 is refused: it would book nothing.
    if (!a || *a <= 0) {
        showSnack(this, u"المبلغ غير صحيح"_s, true);
        co_return;
    }
    // The same move typed again after a lost answer carries the same id, so it is booked once; a move that
    // went through frees its id, so an equal move after it is a move of its own.
    const QString shiftId = _services.shift().current() ? _services.shift().current()->id() : QString();
    // The key is made from the parsed amount, not the typed text, so 50 and 50.0 count as the same
    // move. Another shift, direction, amount or reason makes another key and so a new id.
    const QString move = shiftId + u'|' + QString::number(static_cast<int>(direction)) + u'|' +
                         QString::number(toHalala(*a)) + u'|' + reason;
    if (_moveRequest.first != move)
        _moveRequest = {move, uuidV4()};
    const QString request = _moveRequest.second;
    const QString by = operatorName(_services).value_or(QString());
    const ActionResult booked = co_await _services.shift().cashMove(by, direction, reason, *a, request);
    if (!alive)
        co_return;
    // A refused or unanswered move keeps _moveRequest, which is what lets the next try reuse its
    // id.
    if (!booked) {
        showSnack(this, booked.text(), true);
        co_return;
    }
    // Forgotten only after a success, so a second deposit of 50 with the same reason is booked as
    // well.
    _moveRequest = {};
    showSnack(this, direction == CashDirection::in ? u"تم تسجيل الإيداع"_s : u"تم تسجيل السحب"_s);
}

QCoro::Task<> ShiftScreen::close()
{
    if (_busy)
        co_return;
    if (!_services.connectivity().online()) {
        showSnack(this, u"إقفال الوردية يحتاج إنترنت"_s, true);
        co_return;
    }
    auto alive = ui::alive(this);
    // Invoices still waiting here would be absent from the balance, so they are sent first and
    // counted again. If 2 of 5 remain, the close stops and names those 2.
    if (_services.sales().pendingCount() > 0) {
        co_await _services.syncNow();
        if (!alive)
            co_return;
        const int pending = _services.sales().pendingCount();
        if (pending > 0) {
            showSnack(this,
                      u"فيه "_s + QString::number(pending) +
                          u" فاتورة ما انرفعت — ارفعها أولاً حتى تطلع الموازنة صحيحة"_s,
                      true);
            co_return;
        }
    }
    // One close per shift: a try after a lost answer carries the same id and gets the shift's report.
    const QString shiftId = _services.shift().current() ? _services.shift().current()->id() : QString();
    // Keyed by the shift alone, not by the amounts: cancelling the dialog or correcting the count
    // keeps the id, and only another shift brings a new one.
    if (_closeRequest.first != shiftId)
        _closeRequest = {shiftId, uuidV4()};
    const QString request = _closeRequest.second;
    CloseDialog d = makeCloseDialog(this);
    QPointer<ui::ModalDialog> dialog = d.dialog;
    const int result = co_await ui::showModal(dialog);
    QString cashText, cardText, notes;
    if (dialog) {
        cashText = d.cash->text();
        cardText = d.card->text();
        notes = d.notes->text().trimmed();
        dialog->deleteLater();
    }
    if (result != QDialog::Accepted || !alive)
        co_return;
    const auto cash = ui::readNumber(cashText);
    // A drawer counted at 0 is a valid close; an empty field is not.
    if (!cash || *cash < 0) {
        showSnack(this, u"اكتب النقد المعدود"_s, true);
        co_return;
    }
    // A close cannot be undone: a card total that does not read is refused, not dropped.
    const std::optional<double> card = cardText.trimmed().isEmpty() ? std::nullopt : ui::readNumber(cardText);
    // Blank means no card total and passes as no value, 0 is a real total, and text such as "-5"
    // stops the close.
    if (!cardText.trimmed().isEmpty() && (!card || *card < 0)) {
        showSnack(this, u"إجمالي الشبكة غير صحيح — اكتبه بالأرقام أو اتركه فاضي"_s, true);
        co_return;
    }
    // Set only once the input has been accepted, so the returns above have no flag to clear.
    _busy = true;
    _update();
    const QString by = operatorName(_services).value_or(QString());
    const ActionResult closed = co_await _services.shift().close(by, card, notes, *cash, request);
    if (!alive)
        co_return;
    _busy = false;
    // A failed close takes the earlier report off the screen too, so no old balance is mistaken
    // for the result of this try.
    _showReport(closed ? _services.shift().closingReport() : std::nullopt);
    _update();
    // Reloaded after a failure as well, since the answer may have been lost after the shift was
    // closed.
    _reloadRecent();
    if (!closed)
        showSnack(this, closed.text(), true);
    else
        co_await print();
}

// Serves both the button on the report card and the end of close(); without a report on show it
// does nothing.
QCoro::Task<> ShiftScreen::print()
{
    if (!_report)
        co_return;
    auto alive = ui::alive(this);
    const int width = _services.printer().receiptPrinter().dots();
    // Drawn before the await, to the dot width of the receipt printer, so a report opened during
    // printing does not alter this print.
    QImage image = renderShiftReport(*_report, _services.business().seller(), width);
    const ActionResult printed = co_await _services.printer().printImage(std::move(image), u"وردية"_s);
    // Success is silent; a failure is told only if the screen is still there.
    if (!printed && alive)
        showSnack(this, printed.text(), true);
}

// Spontaneous show events come from the window system, such as restoring a minimised window, and
// do not reload. A load already under way fills the list by itself.
void ShiftScreen::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // Shown again (back to this section): shifts closed meanwhile, on this screen or not, are listed.
    if (!e->spontaneous() && !_recentLoading)
        _reloadRecent();
}

void ShiftScreen::_reloadRecent()
{
    // Numbers the reload before its task starts, which makes answers to earlier reloads out of
    // date.
    ++_reload;
    background::spawn(u"recent shifts"_s, this, [this] { return _loadRecent(); });
}

QCoro::Task<> ShiftScreen::_loadRecent()
{
    auto alive = ui::alive(this);
    const int round = _reload;
    _recentLoading = true;
    ui::clearLayout(_recentBox);
    _recentBox->addWidget(new ui::Spinner(24, std::nullopt, this), 0, Qt::AlignHCenter);
    const QList<QJsonObject> rows = co_await _services.shift().recent();
    // Only the newest round may fill the list: if round 4 answers after round 5 has begun, 4 no
    // longer equals _reload and its rows are dropped. The loading flag is then left for round 5 to
    // clear.
    if (!alive || round != _reload)
        co_return;
    _recentLoading = false;
    _showRecent(rows);
}

void ShiftScreen::_showRecent(const QList<QJsonObject> &rows)
{
    ui::clearLayout(_recentBox);
    // Counts the rows drawn, not the rows received: a list holding just the open shift still ends
    // in the notice that none are closed.
    int shown = 0;
    for (const QJsonObject &r : rows) {
        if (textOrNone(r.value("status")).value_or(QString()) != u"closed"_s)
            continue;
        ++shown;
        auto *body = new QWidget(this);
        auto *h = new QHBoxLayout(body);
        h->setContentsMargins(0, 0, 0, 0);
        auto *text = new QVBoxLayout;
        auto *when = ui::label(dateOrDash(r.value("start_time")), textRole::titleSmall, body);
        when->setObjectName(u"recentStart"_s);
        when->setWordWrap(false);
        ui::alignToLayout(when);
        text->addWidget(when);
        auto *line = ui::label(textOrNone(r.value("opened_by_name")).value_or(QString()) + u" • مبيعات "_s + money(numberOf(r.value("total_sales"))),
                               textRole::bodySmall, body);
        line->setObjectName(u"recentLine"_s);
        ui::setMuted(line);
        ui::alignToLayout(line);
        text->addWidget(line);
        h->addLayout(text, 1);
        h->addWidget(shift_ui::diffChip(numberOf(r.value("cash_difference")), body));
        const QString id = textOrNone(r.value("id")).value_or(QString());
        // Holds its own copy of the id, as the row it came from is gone by the time the card is
        // tapped.
        const auto showReport = [this, id] {
            background::spawn(u"shift report"_s, this, [this, id] { return _openReport(id); });
        };
        auto *card = new ui::Card({.child = body, .inset = {14, 10, 14, 10}, .onTap = showReport}, this);
        card->setObjectName(u"recentShift"_s);
        _recentBox->addWidget(card);
    }
    if (shown == 0) {
        auto *none = ui::label(u"ما فيه ورديات مقفلة بعد"_s, textRole::body, this);
        none->setObjectName(u"noRecent"_s);
        ui::setMuted(none);
        _recentBox->addWidget(none);
    }
}

QCoro::Task<> ShiftScreen::_openReport(QString id)
{
    auto alive = ui::alive(this);
    const std::optional<QJsonObject> report = co_await _services.shift().report(id);
    // Without a report the one on show stays as it is, and no message appears.
    if (!alive || !report)
        co_return;
    _showReport(report);
}
