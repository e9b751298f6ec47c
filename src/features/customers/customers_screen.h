#pragma once
#include "data/customer.h"

#include <QWidget>
#include <QCoroTask>
#include <optional>

class AppServices;
class LabeledField;
class QVBoxLayout;
namespace ui {
class ChoiceRow;
class RebuildGate;
}

// The customers section: loyalty customers and business buyers of the offline catalogue, by kind and by
// a search, each opening the customer form (online only).
class CustomersScreen : public QWidget {
    Q_OBJECT
public:
    explicit CustomersScreen(AppServices &services, QWidget *parent = nullptr);

    QList<Customer> shown() const;
    // Opens the form for a customer (none: a new one) and waits until it closes; offline only a message.
    QCoro::Task<> open(std::optional<Customer> customer);

    LabeledField *search() const { return _search; }
    ui::ChoiceRow *typeFilter() const { return _typeRow; }

private:
    void _rebuild();

    AppServices &_services;
    QString _query;
    QString _typeFilter = QStringLiteral("all");
    LabeledField *_search;
    ui::ChoiceRow *_typeRow;
    QVBoxLayout *_list;
    ui::RebuildGate *_gate;
};
