#pragma once
#include <QCoroTask>
#include <QDate>
#include <QJsonObject>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

class AppServices;
class LabeledField;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
namespace ui {
class BusyButton;
}

// The page that records a supplier's invoice: VAT, document kind, deductibility, payment state and ledger
// account. Emits closed(true) after a successful insert.
class PurchaseForm : public QWidget {
    Q_OBJECT
public:
    PurchaseForm(AppServices &services, QWidget *parent = nullptr);

    LabeledField *supplierName() const { return _supplierName; }
    LabeledField *supplierVat() const { return _supplierVat; }
    LabeledField *invoiceNumber() const { return _invoiceNumber; }
    LabeledField *total() const { return _total; }
    LabeledField *vat() const { return _vat; }
    LabeledField *reason() const { return _reason; }
    QComboBox *kind() const { return _kind; }
    QComboBox *account() const { return _account; }
    QCheckBox *deductible() const { return _deductible; }
    QCheckBox *paid() const { return _paid; }
    QPushButton *dueButton() const { return _dueButton; }
    QLabel *summary() const { return _summary; }
    ui::BusyButton *addButton() const { return _add; }

    void setInvoiceDate(const QDate &d);
    void setClaimDate(const QDate &d);
    void setDueDate(std::optional<QDate> d);
    // Where the due-date picker opens: the chosen due date, else the invoice date + 30 days.
    QDate dueInitial() const;

    double totalValue() const;
    double vatValue() const;
    // The 13 columns sent, in order.
    QJsonObject row() const;
    bool validate();

    QCoro::Task<> save();

signals:
    void closed(bool saved);

private:
    int64_t _vatHalalas() const;
    // The form's pieces, top to bottom.
    QHBoxLayout *_titleBar();
    void _addInvoice(QVBoxLayout *col, QWidget *content);
    void _addAmounts(QVBoxLayout *col, QWidget *content);
    void _addBooking(QVBoxLayout *col, QWidget *content);
    void _addDeduction(QVBoxLayout *col, QWidget *content);
    void _addPayment(QVBoxLayout *col, QWidget *content);
    void _addTerms(QVBoxLayout *col, QWidget *content);
    void _refresh();
    QCoro::Task<> _pick(QDate initial, std::function<void(QDate)> set, QDate first);

    AppServices &_services;
    LabeledField *_supplierName;
    LabeledField *_supplierVat;
    LabeledField *_invoiceNumber;
    LabeledField *_total;
    LabeledField *_vat;
    LabeledField *_reason;
    QComboBox *_kind;
    QComboBox *_account;
    QCheckBox *_deductible;
    QCheckBox *_paid;
    QPushButton *_dateButton;
    QPushButton *_claimButton;
    QPushButton *_dueButton;
    QLabel *_summary;
    ui::BusyButton *_add;
    QDate _invoiceDate;
    QDate _claimDate;
    std::optional<QDate> _dueDate;
    bool _busy = false;
    // The new row's id, made when the form opens: a save sent again after a lost answer records it once.
    QString _id;
};
