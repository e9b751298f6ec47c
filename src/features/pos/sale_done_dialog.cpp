/*
 * Shows the outcome of a recorded sale and keeps it current while the dialog is open. The
 * constructor builds each widget once, mostly empty, and one refresh routine then fills them from
 * the held sale, both at the start and whenever the sales service reports a change. Whether the
 * sale still awaits clearance decides the icon, title, warning and receipt button together. The
 * coroutine at the end owns the dialog's lifetime: it creates it, waits for it to close and
 * schedules its deletion.
 */
#include "features/pos/sale_done_dialog.h"

#include "app/app_services.h"
#include "core/background.h"
#include "core/format.h"
#include "ui/theme.h"
#include "features/orders/receipt_preview.h"
#include "printing/receipt_doc.h"
#include "services/business_profile.h"
#include "services/sales_service.h"
#include "ui/icons.h"
#include "ui/text.h"
#include "ui/zatca_chip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

SaleDoneDialog::SaleDoneDialog(QWidget *context, AppServices &services, Sale sale)
    : ui::ModalDialog(context, Placement::center, 420), _services(services), _sale(std::move(sale))
{
    setObjectName(u"saleDoneDialog"_s);
    QVBoxLayout *b = body();
    _icon = new QLabel(surface());
    _icon->setAlignment(Qt::AlignCenter);
    b->addWidget(_icon);
    _title = ui::label(QString(), textRole::titleLarge, surface());
    _title->setObjectName(u"doneTitle"_s);
    _title->setAlignment(Qt::AlignCenter);
    b->addWidget(_title);
    _invoice = ui::label(QString(), textRole::titleLarge, surface());
    _invoice->setObjectName(u"doneInvoice"_s);
    _invoice->setAlignment(Qt::AlignCenter);
    b->addWidget(_invoice);
    _total = ui::label(QString(), textRole::display, surface());
    _total->setObjectName(u"doneTotal"_s);
    _total->setAlignment(Qt::AlignCenter);
    b->addWidget(_total);
    _change = ui::label(QString(), textRole::titleMedium, surface());
    _change->setObjectName(u"doneChange"_s);
    _change->setAlignment(Qt::AlignCenter);
    _change->setStyleSheet(u"color: %1;"_s.arg(tone::green.name()));
    b->addWidget(_change);
    // A fixed holder for the chip: the chip is replaced when its status changes, and the holder
    // keeps its place between the change and the warning.
    _chipSlot = new QWidget(surface());
    auto *chipRow = new QHBoxLayout(_chipSlot);
    chipRow->setContentsMargins(0, 0, 0, 0);
    b->addWidget(_chipSlot, 0, Qt::AlignHCenter);
    _warning = ui::label(u"لا تسلّم فاتورة الشركة قبل الاعتماد. افتحها من الفواتير واضغط \"إعادة الإرسال\" ثم اطبعها."_s,
                         textRole::body, surface());
    _warning->setObjectName(u"doneWarning"_s);
    _warning->setAlignment(Qt::AlignCenter);
    _warning->setStyleSheet(u"color: %1;"_s.arg(tone::amber.name()));
    b->addWidget(_warning);
    _error = ui::label(QString(), textRole::bodySmall, surface());
    _error->setObjectName(u"doneError"_s);
    _error->setAlignment(Qt::AlignCenter);
    _error->setStyleSheet(u"color: %1;"_s.arg(tone::red.name()));
    b->addWidget(_error);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    _receipt = new QPushButton(icons::icon(icons::receipt, currentTheme().colors.primary, 20), u"الإيصال"_s, surface());
    _receipt->setObjectName(u"doneReceipt"_s);
    _receipt->setProperty("variant", u"outlined"_s);
    _newSale = new QPushButton(icons::icon(icons::addCart, currentTheme().colors.onPrimary, 20), u"بيع جديد"_s, surface());
    _newSale->setObjectName(u"doneNewSale"_s);
    // Enter goes on to the next sale; the receipt is a click (or Space) away. Neither is auto-default: in a
    // dialog inside the window, a button that takes and loses the focus would drop its default role.
    _receipt->setAutoDefault(false);
    _newSale->setAutoDefault(false);
    _newSale->setDefault(true);
    actions->addWidget(_receipt);
    actions->addWidget(_newSale);
    actions->addStretch(1);
    b->addSpacing(6);
    b->addLayout(actions);

    connect(_newSale, &QPushButton::clicked, this, &QDialog::accept);
    connect(_receipt, &QPushButton::clicked, this, [this] {
        // Over this dialog, which stays open.
        background::spawn(u"receipt preview"_s, this, [this]() -> QCoro::Task<> {
            // The receipt is built from the sale at each click, so it has the state of that
            // moment. The guarded pointer covers a preview destroyed while it is open.
            QPointer<ui::ModalDialog> preview = makeReceiptPreview(this, _services, ReceiptDoc::fromSale(_sale));
            co_await ui::showModal(preview);
            if (preview)
                preview->deleteLater();
        });
    });
    // The slot takes no argument, so it runs for every change reported, not just for this sale's.
    // With this as the context object, the connection ends with the dialog.
    connect(&_services.sales(), &SalesService::changed, this, [this] { _refresh(); });
    _refresh();
}

bool SaleDoneDialog::awaiting() const
{
    // Reads the business setting on each call and stores nothing, so the answer can change while
    // the dialog is open.
    return _sale.b2bAwaitingClearance(_services.business().zatcaActive());
}

QString SaleDoneDialog::chipStatus() const
{
    switch (_sale.status()) {
    case SaleStatus::synced:
        return _sale.value(u"zatca_status"_s).toString();
    case SaleStatus::failed:
        return u"failed"_s;
    // Every state other than synced and failed counts as still waiting to be sent.
    default:
        return u"queued"_s;
    }
}

// Safe to repeat: it sets every text and visibility that can change, so nothing of an earlier
// state stays on show. _sale is not assigned again after construction, so newer values come
// through its own getters.
void SaleDoneDialog::_refresh()
{
    // Read once, so that the icon, title, warning and button of one pass agree.
    const bool wait = awaiting();
    _icon->setPixmap(icons::pixmap(wait ? icons::hourglass : icons::checkCircle, 48, wait ? tone::amber : tone::green,
                                   devicePixelRatioF()));
    _title->setText(wait ? u"بانتظار اعتماد الهيئة"_s : u"تم البيع"_s);
    _invoice->setText(ltr(_sale.invoiceNo()));
    _total->setText(money(_sale.total(), true));
    const std::optional<double> change = _sale.changeDue();
    // Hidden when there is no change value and also when it is 0, as after an exact payment.
    _change->setVisible(change && *change > 0);
    if (change && *change > 0)
        _change->setText(u"الباقي: "_s + money(*change, true));

    const QString status = chipStatus();
    // The chip carries the status it was built for as a property, so a refresh with the same
    // status keeps it. Otherwise it is deleted, which also takes it out of the layout, and a new
    // one is added; on the first pass the pointer is null and the delete does nothing.
    if (!_chip || _chip->property("status").toString() != status) {
        delete _chip;
        _chip = new ui::ZatcaChip(status, _chipSlot);
        _chip->setObjectName(u"doneChip"_s);
        _chip->setProperty("status", status);
        _chipSlot->layout()->addWidget(_chip);
    }
    _warning->setVisible(wait);
    // The last error counts only while the sale's status is failed; in any other state the label
    // is emptied and hidden.
    const std::optional<QString> error = _sale.status() == SaleStatus::failed ? _sale.lastError() : std::nullopt;
    _error->setVisible(error.has_value());
    _error->setText(error.value_or(QString()));
    // No receipt can be opened while the warning shows; the button comes back with the refresh
    // that finds the wait over.
    _receipt->setVisible(!wait);
}

QCoro::Task<> showSaleDone(QWidget *context, AppServices &services, Sale sale)
{
    // Guarded because the dialog may be destroyed during the wait; deleteLater is then skipped.
    QPointer<SaleDoneDialog> d = new SaleDoneDialog(context, services, std::move(sale));
    co_await ui::showModal(d);
    if (d)
        d->deleteLater();
}
