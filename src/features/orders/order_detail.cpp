/*
 * Fills the detail sheet from one server row and rebuilds it whenever that row or the sending
 * state changes. _rebuild() reads the row, the business settings and the operator's rights to
 * decide which actions and notes appear. resend() has the server submit the invoice again, fetches
 * the row anew and rebuilds, so the buttons follow the new status.
 */
#include "features/orders/order_detail.h"

#include "app/app_services.h"
#include "core/api.h"
#include "core/background.h"
#include "core/clock.h"
#include "core/json_values.h"
#include "data/einvoice_request.h"
#include "ui/theme.h"
#include "data/sale.h"
#include "features/orders/orders_query.h"
#include "features/orders/return_sheet.h"
#include "printing/receipt_doc.h"
#include "services/business_profile.h"
#include "services/session_service.h"
#include "ui/alive.h"
#include "ui/snack.h"
#include "ui/zatca_status.h"

#include <QPointer>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

} // namespace

OrderDetail::OrderDetail(QWidget *context, AppServices &services, QJsonObject order, std::function<void()> onChanged)
    : DetailScaffold(context), _services(services), _o(std::move(order)), _onChanged(std::move(onChanged))
{
    setObjectName(u"orderDetail"_s);
    _rebuild();
}

void OrderDetail::_rebuild()
{
    const std::optional<QString> status = textOrNone(_o.value(u"zatca_status"_s));
    // A business invoice with no status counts as awaiting too, since the empty text doesn't start
    // with "cleared". With zatcaActive() false nothing is awaited.
    const bool awaiting = _o.value(u"is_b2b"_s) == QJsonValue(true) && _services.business().zatcaActive() &&
                          !status.value_or(QString()).startsWith(u"cleared"_s);
    // With no active operator there is neither a return button nor its note.
    const std::optional<Operator> &op = _services.session().activeOperator();
    const bool mayReturn = op && op->can(u"/returns"_s);

    Fields f;
    f.number = textOrNone(_o.value(u"invoice_no"_s)).value_or(QString());
    f.issuedAt = orders::invoiceTime(_o, Clock::now());
    f.status = status;
    f.items = objectsOf(_o.value(u"items"_s));
    f.totals = {.discount = numberOf(_o.value(u"discount_amount"_s)),
                .subtotal = numberOf(_o.value(u"subtotal"_s)),
                .total = numberOf(_o.value(u"total"_s)),
                .vat = numberOf(_o.value(u"tax_amount"_s))};
    f.paymentMethod = textOrNone(_o.value(u"payment_method"_s));
    if (_o.value(u"buyer"_s).isObject())
        f.buyer = _o.value(u"buyer"_s).toObject();
    if (awaiting)
        f.notes.append({awaitingClearanceNote(), tone::amber});

    QPointer<OrderDetail> self(this);
    if (!isFinalZatcaStatus(status))
        f.actions.append(resendAction([this] { return resend(); }, _sending));
    // While clearance is awaited, printing and returning are both withheld and the notes take
    // their place.
    if (!awaiting)
        f.actions.append(printShareAction([this] { return ReceiptDoc::fromOrder(order()); }));
    if (mayReturn && awaiting)
        f.notes.append({returnAfterClearanceNote(), tone::amber});
    if (mayReturn && !awaiting) {
        auto *b = actionButton(u"startReturn"_s, u"مرتجع"_s, icons::undo, false);
        connect(b, &QPushButton::clicked, this, [self] {
            background::spawn(u"return"_s, self, [self]() -> QCoro::Task<> {
                AppServices &services = self->_services;
                // A copy, because resend() may replace _o, or the sheet may be destroyed, while
                // the return is open. For the same reason self is tested again after the wait.
                const QJsonObject row = self->_o;
                const bool issued = co_await openReturn(self, services, textOrNone(row.value(u"id"_s)).value_or(QString()), row);
                if (issued && self && self->_onChanged)
                    self->_onChanged();
            });
        });
        f.actions.append(b);
    }
    setFields(std::move(f));
}

QCoro::Task<> OrderDetail::resend()
{
    // Guards against a second run while one is under way, whatever the state of the button.
    if (_sending)
        co_return;
    auto alive = ui::alive(this);
    // The sheet can be closed but not yet deleted, so being alive isn't enough for showing a
    // message.
    const auto shown = [&] { return alive && isVisible(); };
    _sending = true;
    // Rebuilds at once so that the resend button shows as busy before the first wait.
    _rebuild();
    Api &api = _services.api();
    // Copied out, as the fetch below still needs the id after a wait, when the sheet and _o may be
    // gone.
    const QJsonValue id = _o.value(u"id"_s);
    std::exception_ptr failure;
    try {
        const QJsonObject params = einvoiceIssueParams(EinvoiceDoc::invoice, id);
        const QJsonObject reply = rpcRow(co_await api.callFunction(u"zatca-einvoice"_s, params));
        const std::optional<QJsonObject> fresh = co_await orders::fetchOne(api, textOrNone(id).value_or(QString()));
        // If the fetch finds no row, the sheet keeps the one it has.
        if (alive && fresh)
            _o = *fresh;
        if (shown()) {
            const std::optional<QString> status = textOrNone(reply.value(u"status"_s));
            showSnack(this, status ? ui::zatcaStatusLabel(status) : u"تم"_s);
            if (_onChanged)
                _onChanged();
        }
    } catch (...) {
        // Only keeps the error, so that success and failure both pass the visibility check below
        // before anything is shown.
        failure = std::current_exception();
    }
    if (!shown())
        co_return;
    if (failure)
        showSnack(this, friendlyError(failure), true);
    // Must come before _rebuild(), which hands the flag to the new resend button.
    _sending = false;
    _rebuild();
}
