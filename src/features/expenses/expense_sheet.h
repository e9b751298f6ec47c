#pragma once
#include "core/action_result.h"
#include "ui/modal_dialog.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QStringList>
#include <variant>

class Api;
class AppServices;
class LabeledField;
class QButtonGroup;
namespace ui {
class BusyButton;
}

// The nine expense categories, in the order the sheet offers them.
const QStringList &expenseCategories();

// The bottom sheet that records one expense; finishes Accepted after a successful insert.
class ExpenseSheet : public ui::ModalDialog {
    Q_OBJECT
public:
    ExpenseSheet(AppServices &services, QWidget *context);

    LabeledField *description() const { return _description; }
    LabeledField *amount() const { return _amount; }
    ui::BusyButton *saveButton() const { return _save; }
    QString category() const { return _category; }
    QString paymentMethod() const { return _paymentMethod; }
    void setCategory(const QString &c);
    void setPaymentMethod(const QString &m);

    // The row sent to the server, or the Arabic refusal of the typed values.
    std::variant<QJsonObject, QString> row() const;

    QCoro::Task<> save();

private:
    static QCoro::Task<ActionResult> write(Api *api, QJsonObject values);

    AppServices &_services;
    LabeledField *_description;
    LabeledField *_amount;
    QButtonGroup *_categories;
    QButtonGroup *_payments;
    ui::BusyButton *_save;
    QString _category;
    QString _paymentMethod;
    // The new row's id, made when the sheet opens: a save sent again after a lost answer adds no second expense.
    QString _id;
};
