/*
 * Draws a receipt as a picture in a scroll area and offers to print it or share it as a PDF, as a
 * bare widget or in a dialog around it. Showing the widget starts _render(), which gets PNG bytes
 * from the printer service; _showPicture() decodes them into _full, and _fitPicture() scales that
 * to the area then and after each resize. Printing and sharing start from _doc again, not from the
 * picture, so they need not wait for it. The widget's coroutines test after their wait whether it
 * is still alive before they touch a member.
 */
#include "features/orders/receipt_preview.h"

#include "app/app_services.h"
#include "core/api.h"
#include "core/background.h"
#include "core/format.h"
#include "ui/theme.h"
#include "printing/printer_service.h"
#include "services/business_profile.h"
#include "ui/alive.h"
#include "ui/busy_button.h"
#include "ui/icons.h"
#include "ui/modal_dialog.h"
#include "ui/snack.h"
#include "ui/spinner.h"
#include "ui/text.h"

#include <QDir>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;


// Builds the widgets only; the picture is asked for when the preview is shown, so until it arrives
// the area holds the spinner and a hidden label.
ReceiptPreview::ReceiptPreview(AppServices &services, ReceiptDoc doc, QWidget *parent)
    : QWidget(parent), _services(services), _doc(std::move(doc))
{
    setObjectName(u"receiptPreview"_s);
    const Theme &theme = currentTheme();
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(12);

    auto *head = new QHBoxLayout;
    auto *number = new QLabel(ltr(_doc.number), this);
    number->setObjectName(u"previewNumber"_s);
    ui::alignToLayout(number);
    number->setStyleSheet(u"font-weight: 700; font-size: 16px;"_s);
    head->addWidget(number, 1);
    _close = new QPushButton(this);
    _close->setObjectName(u"previewClose"_s);
    _close->setProperty("variant", u"text"_s);
    _close->setIcon(icons::icon(icons::close, theme.colors.onSurface));
    _close->setFixedSize(40, 40);
    connect(_close, &QPushButton::clicked, this, &ReceiptPreview::closeRequested);
    head->addWidget(_close);
    box->addLayout(head);

    // Light warm grey, whatever the theme: the paper is white.
    _area = new QScrollArea(this);
    _area->setObjectName(u"previewArea"_s);
    _area->setWidgetResizable(true);
    _area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _area->setFrameShape(QFrame::NoFrame);
    _area->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: #EFECE8; "
                                        "border-radius: 12px; }"_s);
    auto *inner = new QWidget;
    auto *innerBox = new QVBoxLayout(inner);
    innerBox->setContentsMargins(14, 14, 14, 14);
    _spinner = new ui::Spinner(28, std::nullopt, inner);
    innerBox->addWidget(_spinner, 0, Qt::AlignHCenter | Qt::AlignTop);
    _picture = new QLabel(inner);
    _picture->setObjectName(u"previewPicture"_s);
    _picture->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    auto *shadow = new QGraphicsDropShadowEffect(_picture);
    shadow->setColor(QColor(0, 0, 0, 31));
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 2);
    _picture->setGraphicsEffect(shadow);
    _picture->hide();
    innerBox->addWidget(_picture, 0, Qt::AlignHCenter | Qt::AlignTop);
    innerBox->addStretch(1);
    _area->setWidget(inner);
    box->addWidget(_area, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    _share = new QPushButton(u"مشاركة PDF"_s, this);
    _share->setObjectName(u"previewShare"_s);
    _share->setProperty("variant", u"outlined"_s);
    _share->setIcon(icons::icon(icons::share, theme.colors.primary, 20));
    _share->setMinimumHeight(48);
    connect(_share, &QPushButton::clicked, this,
            [this] { background::spawn(u"share receipt"_s, this, [this] { return _shareNow(); }); });
    buttons->addWidget(_share, 1);
    _print = new ui::BusyButton(
        {.label = u"طباعة"_s,
         .onPressed = [this] { background::spawn(u"receipt print"_s, this, [this] { return _printNow(); }); },
         .icon = icons::print,
         .expand = true},
        this);
    _print->setObjectName(u"previewPrint"_s);
    buttons->addWidget(_print, 1);
    box->addLayout(buttons);
}

// Starts the rendering when there is neither a picture nor a run under way. A run that failed
// leaves _png empty and _rendering false, so the next show event tries again.
void ReceiptPreview::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    if (!_png && !_rendering)
        background::spawn(u"receipt picture"_s, this, [this] { return _render(); });
}

QCoro::Task<> ReceiptPreview::_render()
{
    auto alive = ui::alive(this);
    // Raised before the wait, so a second show event during it starts no second run.
    _rendering = true;
    std::optional<QByteArray> bytes;
    try {
        bytes = co_await _services.printer().receiptPng(_doc, _services.business().seller());
    } catch (...) {
        // The spinner stays: a preview that cannot be drawn has nothing better to show.
    }
    // The widget may have been destroyed during the wait; members are touched below only if it was
    // not.
    if (!alive)
        co_return;
    _rendering = false;
    if (!bytes)
        co_return;
    _png = std::move(bytes);
    _showPicture();
}

void ReceiptPreview::_showPicture()
{
    _full.loadFromData(*_png, "PNG");
    _spinner->hide();
    _picture->show();
    _fitPicture();
}

void ReceiptPreview::_fitPicture()
{
    // Resize events also come before the picture is there.
    if (_full.isNull())
        return;
    // Never wider than the area: a tall receipt scrolls, a wide one shrinks.
    const int room = qMax(1, _area->viewport()->width() - 28);
    // Scaled from the full picture, not from the shown one, so that a window made narrow and wide
    // again loses no sharpness. The 28 above is the inner layout's left and right margin, 14 each:
    // a viewport of 388 leaves 360, so a picture 576 wide shrinks to 360 and one 300 wide keeps
    // its size.
    _picture->setPixmap(_full.width() > room ? _full.scaledToWidth(room, Qt::SmoothTransformation) : _full);
}

void ReceiptPreview::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    _fitPicture();
}

// Prints `_doc` and shows the outcome. _printing stays set for the whole wait, so a second call in
// the meantime does nothing.
QCoro::Task<> ReceiptPreview::_printNow()
{
    if (_printing)
        co_return;
    // "Off" prints nothing, which must not read as sent.
    if (_services.printer().receiptPrinter().mode == PrintMode::off) {
        showSnack(this, PrinterService::offText(), true);
        co_return;
    }
    auto alive = ui::alive(this);
    _printing = true;
    _print->setBusy(true);
    const ActionResult printed = co_await _services.printer().printReceipt(_doc, _services.business().seller());
    if (!alive)
        co_return;
    _printing = false;
    _print->setBusy(false);
    if (!printed)
        showSnack(this, printed.text(), true);
    else
        showSnack(this, u"تم الإرسال للطابعة"_s);
}

// A thrown error is turned into text inside the handler but shown only after the alive test;
// `shared` staying empty is what marks the failure.
QCoro::Task<> ReceiptPreview::_shareNow()
{
    auto alive = ui::alive(this);
    std::optional<PrinterService::SharedPdf> shared;
    QString failure;
    try {
        shared = co_await _services.printer().share(_doc, _services.business().seller());
    } catch (...) {
        failure = friendlyError(std::current_exception());
    }
    if (!alive)
        co_return;
    if (!shared) {
        showSnack(this, failure, true);
        co_return;
    }
    // The file stays where it was written either way: the operator is told where.
    const QString where = ltr(QDir::toNativeSeparators(shared->path));
    if (shared->opened)
        showSnack(this, u"تم فتح ملف PDF — محفوظ في "_s + where);
    else
        showSnack(this, u"لا يوجد برنامج يفتح ملفات PDF على هذا الجهاز — الملف محفوظ في "_s + where, true);
}

ui::ModalDialog *makeReceiptPreview(QWidget *context, AppServices &services, ReceiptDoc doc)
{
    auto *d = new ui::ModalDialog(context, ui::ModalDialog::Placement::center, 420);
    d->setObjectName(u"receiptPreviewDialog"_s);
    // setStretch() by item index belongs to QBoxLayout, so the dialog's layout must be one;
    // static_cast does not check it.
    auto *outer = static_cast<QBoxLayout *>(d->layout());
    outer->setContentsMargins(16, 16, 16, 16);
    // The surface takes the window's height (up to its cap) rather than its content's.
    outer->setStretch(0, 0);
    outer->setStretch(1, 1);
    outer->setStretch(2, 0);
    d->surface()->setMaximumHeight(760);
    d->surface()->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    d->surface()->layout()->setContentsMargins(16, 14, 16, 16);
    auto *preview = new ReceiptPreview(services, std::move(doc), d->surface());
    d->body()->addWidget(preview, 1);
    // The preview's own close button ends the dialog as rejected, which completes the wait in
    // showReceiptPreview().
    QObject::connect(preview, &ReceiptPreview::closeRequested, d, &QDialog::reject);
    return d;
}

QCoro::Task<> showReceiptPreview(QWidget *context, ReceiptDoc doc)
{
    // A guarded pointer, because the dialog may be destroyed while it is awaited, for instance
    // along with its parent, and must then not be deleted again.
    QPointer<ui::ModalDialog> d = makeReceiptPreview(context, Services::read(), std::move(doc));
    co_await ui::showModal(d);
    if (d)
        d->deleteLater();
}
