/*
 * Shows one sale with its notes and the actions its state allows. _rebuild() works out notes and
 * buttons from the sale's upload status, its zatca_status and the operator's permission, and hands
 * them to setFields() in one piece. It runs once on construction and again at each change signal
 * of the sales service, so retry() and resend() only start the work and report the outcome,
 * without setting the fields themselves.
 */
#include "features/orders/sale_detail.h"

#include "app/app_services.h"
#include "core/api.h"
#include "core/background.h"
#include "core/clock.h"
#include "core/format.h"
#include "data/einvoice_status.h"
#include "ui/theme.h"
#include "features/orders/invoice_tile.h"
#include "features/orders/return_sheet.h"
#include "printing/receipt_doc.h"
#include "services/business_profile.h"
#include "services/sales_service.h"
#include "services/session_service.h"
#include "ui/alive.h"
#include "ui/icons.h"
#include "ui/snack.h"

#include <QPointer>
#include <QPushButton>
#include <chrono>

using namespace Qt::StringLiterals;

namespace {

constexpr std::chrono::milliseconds kResendTimeout{25000};

// The label of a status in the table, or "تم" when it has none there.
QString resentMessage(const std::optional<QString> &status)
{
    return einvoiceStatusLabel(status).value_or(u"تم"_s);
}

} // namespace

SaleDetail::SaleDetail(QWidget *context, AppServices &services, Sale sale)
    : DetailScaffold(context), _services(services), _sale(std::move(sale))
{
    setObjectName(u"saleDetail"_s);
    connect(&services.sales(), &SalesService::changed, this, &SaleDetail::_rebuild);
    _rebuild();
}

void SaleDetail::_rebuild()
{
    const bool awaiting = _sale.b2bAwaitingClearance(_services.business().zatcaActive());
    const SaleStatus status = _sale.status();
    const std::optional<QString> zatca = textOrNone(_sale.value(u"zatca_status"_s));

    Fields f;
    f.number = _sale.invoiceNo();
    f.issuedAt = _sale.issuedAt(Clock::now());
    f.status = shownStatus(_sale);
    f.items = _sale.items();
    f.totals = {.discount = _sale.discount(), .subtotal = _sale.subtotal(), .total = _sale.total(), .vat = _sale.vat()};
    f.paymentMethod = paymentMethodKey(_sale.paymentMethod());

    // An error still stored on a sale that is synced by now is not shown.
    if (const std::optional<QString> error = _sale.lastError(); error && status != SaleStatus::synced)
        f.notes.append({*error, tone::red});
    // The note gives this field as the printed total beside the server's. Missing and null both
    // mean there is nothing to report, while a 0 would still bring the note.
    if (const QJsonValue printed = _sale.value(u"total_mismatch"_s); !printed.isNull() && !printed.isUndefined())
        f.notes.append({u"تنبيه: الإجمالي بالسيرفر "_s + money(_sale.total()) + u" يختلف عن المطبوع "_s + money(numberOf(printed)) +
                            u" — أعد طباعة الفاتورة"_s,
                        tone::amber});
    if (awaiting)
        f.notes.append({awaitingClearanceNote(), tone::amber});

    // The button handlers hold the detail through a guarded pointer, which turns null when the
    // widget is destroyed.
    QPointer<SaleDetail> self(this);
    if (status == SaleStatus::failed) {
        auto *b = actionButton(u"retryUpload"_s, u"إعادة المحاولة"_s, icons::refresh, true);
        connect(b, &QPushButton::clicked, this, [self] {
            background::spawn(u"retry upload"_s, self, [self] { return self->retry(); });
        });
        f.actions.append(b);
    }
    if (status == SaleStatus::synced && !isFinalZatcaStatus(zatca))
        f.actions.append(resendAction([this] { return resend(); }));
    if (!awaiting)
        f.actions.append(printShareAction([this] { return ReceiptDoc::fromSale(sale()); }));
    // A return issues a credit note: the same route permission as on a server invoice.
    const std::optional<Operator> &op = _services.session().activeOperator();
    const bool mayReturn = status == SaleStatus::synced && op && op->can(u"/returns"_s);
    // While clearance is awaited a note takes the place of the return button; an operator without
    // the permission gets neither.
    if (mayReturn && awaiting)
        f.notes.append({returnAfterClearanceNote(), tone::amber});
    if (mayReturn && !awaiting) {
        auto *b = actionButton(u"startReturn"_s, u"مرتجع"_s, icons::undo, false);
        connect(b, &QPushButton::clicked, this, [self] {
            if (!self)
                return;
            // Both are taken out before the coroutine starts, so it does not have to reach them
            // through `self`, which may turn null.
            AppServices *services = &self->_services;
            const QString id = self->sale().id();
            background::spawn(u"return"_s, [self, services, id]() -> QCoro::Task<> {
                co_await openReturn(self, *services, id);
            });
        });
        f.actions.append(b);
    }
    setFields(std::move(f));
}

QCoro::Task<> SaleDetail::retry()
{
    auto alive = ui::alive(this);
    // A local copy, so that the argument of the awaited call does not live in a widget that may go
    // away meanwhile.
    const Sale sale = _sale;
    const ActionResult sent = co_await _services.sales().retryFailed(sale);
    if (!alive || !isVisible())
        co_return;
    if (!sent)
        showSnack(this, sent.text(), true);
    else
        showSnack(this, u"تم الرفع"_s);
}

QCoro::Task<> SaleDetail::resend()
{
    auto alive = ui::alive(this);
    const Sale sale = _sale;
    co_await _services.sales().issue(sale, kResendTimeout);
    // The detail may have been closed or destroyed during the wait, and then there is nowhere to
    // show the message; `alive` goes first because isVisible() needs the widget.
    if (!alive || !isVisible())
        co_return;
    showSnack(this, resentMessage(textOrNone(sale.value(u"zatca_status"_s))));
}
