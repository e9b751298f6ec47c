#pragma once
// A return of some or all of the quantities of one invoice the server holds: the server makes the return and
// its credit note and puts the stock back; the sheet then has the credit note issued to the authority and
// prints it when the receipt printer prints by itself and the note is not waiting for clearance.
#include "features/orders/return_counts.h"
#include "ui/modal_dialog.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QCoroTask>
#include <optional>

class AppServices;
class LabeledField;
class QLabel;
class QToolButton;
namespace ui {
class BusyButton;
}

class ReturnSheet : public ui::ModalDialog {
    Q_OBJECT
public:
    ReturnSheet(QWidget *context, AppServices &services, QJsonObject order);

    // Issues the return: the counted lines and the reason go to the server. Closes the sheet with Accepted
    // once the return exists.
    QCoro::Task<> submit();

    const ReturnCounts &counts() const { return _counts; }
    bool busy() const { return _busy; }
    LabeledField *reason() const { return _reason; }
    ui::BusyButton *submitButton() const { return _submit; }
    // The plus and minus buttons of a returnable line, in the order of the lines.
    QToolButton *plusButton(int line) const { return _rows.value(line).plus; }
    QToolButton *minusButton(int line) const { return _rows.value(line).minus; }
    QString countText(int line) const;
    int lineCount() const { return int(_rows.size()); }

private:
    struct Row {
        QString productId;
        int sold = 0;
        QToolButton *plus = nullptr;
        QToolButton *minus = nullptr;
        QLabel *count = nullptr;
    };
    void _showCounts();
    void _setBusy(bool on);

    AppServices &_services;
    QJsonObject _order;
    // Made when the sheet opens and sent with every try, so a try sent again returns nothing twice.
    QString _requestId;
    ReturnCounts _counts;
    bool _busy = false;
    QList<Row> _rows;
    LabeledField *_reason;
    ui::BusyButton *_submit;
};

// Opens the return of an order over `context`. Offline only a message; without the row the order is read
// from the server first (a sale not uploaded yet is not there). True when a return was issued.
QCoro::Task<bool> openReturn(QWidget *context, AppServices &services, QString orderId,
                             std::optional<QJsonObject> order = std::nullopt);
