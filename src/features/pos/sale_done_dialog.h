#pragma once
#include "data/sale.h"
#include "ui/modal_dialog.h"

#include <QCoroTask>

class AppServices;
class QLabel;
class QPushButton;
namespace ui {
class ZatcaChip;
}

// The end of every checkout: the invoice number, the total, the change to hand back, the upload and
// e-invoice state and, for a company invoice the authority has not cleared yet, the warning not to hand
// it over. It follows the sale while open, so a late upload or e-invoice answer shows up in it.
class SaleDoneDialog : public ui::ModalDialog {
    Q_OBJECT
public:
    SaleDoneDialog(QWidget *context, AppServices &services, Sale sale);

    const Sale &sale() const { return _sale; }
    bool awaiting() const;
    // The chip's status word: the e-invoice status once synced, "failed" or "queued".
    QString chipStatus() const;

    QLabel *title() const { return _title; }
    QLabel *invoiceLabel() const { return _invoice; }
    QLabel *totalLabel() const { return _total; }
    QLabel *changeLabel() const { return _change; }
    QLabel *warning() const { return _warning; }
    QLabel *errorLabel() const { return _error; }
    ui::ZatcaChip *chip() const { return _chip; }
    QPushButton *receiptButton() const { return _receipt; }
    QPushButton *newSaleButton() const { return _newSale; }

private:
    void _refresh();

    AppServices &_services;
    Sale _sale;
    QLabel *_icon;
    QLabel *_title;
    QLabel *_invoice;
    QLabel *_total;
    QLabel *_change;
    QWidget *_chipSlot;
    ui::ZatcaChip *_chip = nullptr;
    QLabel *_warning;
    QLabel *_error;
    QPushButton *_receipt;
    QPushButton *_newSale;
};

// Opens the done dialog for the sale and waits until it closes.
QCoro::Task<> showSaleDone(QWidget *context, AppServices &services, Sale sale);
