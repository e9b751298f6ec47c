#pragma once
#include "core/action_result.h"
#include "data/customer.h"
#include "ui/full_page.h"

#include <QHash>
#include <QJsonObject>
#include <QCoroTask>
#include <optional>

class Api;
class AppServices;
class CustomerDirectory;
class LabeledField;
namespace ui {
class BusyButton;
class ChoiceRow;
}

// The customer page: adds or edits one customer on the server and merges the saved row into the
// catalogue. Company data (for a standard tax invoice) is shown and sent only for the corporate type.
class CustomerForm : public ui::FullPage {
    Q_OBJECT
public:
    CustomerForm(QWidget *context, AppServices &services, std::optional<Customer> customer);

    QCoro::Task<> save();
    QJsonObject row() const;
    QString type() const { return _type; }
    // The field of a row key (name, phone, legal_name, vat_number, ...).
    LabeledField *field(const QString &key) const { return _c.value(key); }
    ui::ChoiceRow *typeRow() const { return _typeRow; }
    ui::BusyButton *saveButton() const { return _saveButton; }

    // None when the trimmed value is empty or exactly n ASCII digits; else "<label> <n> أرقام".
    static std::optional<QString> digits(const QString &value, int n, const QString &label);

private:
    bool _validate();
    // The save's call: inserts or updates the row and merges what the server saved into the customer directory.
    static QCoro::Task<ActionResult> write(Api *api, CustomerDirectory *customers, QJsonObject values,
                                           std::optional<QString> id);

    AppServices &_services;
    std::optional<Customer> _customer;
    QString _type;
    QHash<QString, LabeledField *> _c;
    QWidget *_company;
    ui::ChoiceRow *_typeRow;
    ui::BusyButton *_saveButton;
};
