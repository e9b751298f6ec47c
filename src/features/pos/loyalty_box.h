#pragma once
#include "core/action_result.h"
#include "data/customer.h"

#include <QWidget>
#include <QCoroTask>
#include <functional>
#include <optional>

class Api;
class AppServices;
class CustomerDirectory;
class LabeledField;
class QLabel;
class QPushButton;
class QStackedWidget;
namespace ui {
class Spinner;
}

namespace ui {
class ModalDialog;
}

// The loyalty customer of the sale at the till: with none chosen, the phone field and its search (the
// cache first, which works offline, then the server, which may create the customer); with one chosen,
// the customer's stamps and a button that removes the customer.
class LoyaltyBox : public QWidget {
    Q_OBJECT
public:
    using OnChanged = std::function<void(std::optional<Customer>)>;
    LoyaltyBox(AppServices &services, std::optional<Customer> customer, OnChanged onChanged, QWidget *parent = nullptr);

    void setCustomer(std::optional<Customer> customer);
    const std::optional<Customer> &customer() const { return _customer; }

    // Finds or creates the customer of the phone typed. Enter and the search button start it; while one
    // runs, both are ignored.
    QCoro::Task<> lookup();
    bool busy() const { return _busy; }

    LabeledField *phoneField() const { return _phone; }
    QPushButton *searchButton() const { return _search; }
    QLabel *stampLine() const { return _stamps; }
    QPushButton *removeButton() const { return _remove; }

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void _setBusy(bool busy);
    // The server's part of lookup: the customer of `phone`, asked for a name and added when there is none.
    QCoro::Task<ActionResult> _findOrAdd(Api *api, CustomerDirectory *customers, QString phone);
    void _elide();
    void _show();

    AppServices &_services;
    std::optional<Customer> _customer;
    OnChanged _onChanged;
    bool _busy = false;
    QStackedWidget *_stack;
    LabeledField *_phone;
    QPushButton *_search;
    ui::Spinner *_spinner;
    QLabel *_stamps;
    QString _stampText;
    QPushButton *_remove;
};

// The new-customer dialog, built but not shown: the field "اسم العميل", "إلغاء" and "إضافة".
ui::ModalDialog *makeNameDialog(QWidget *context);
// Asks for the new customer's name: the name trimmed, or none when cancelled.
QCoro::Task<std::optional<QString>> askName(QWidget *context);
