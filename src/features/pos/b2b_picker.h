#pragma once
#include "data/customer.h"
#include "ui/modal_dialog.h"

#include <QAbstractListModel>
#include <QSortFilterProxyModel>
#include <QCoroTask>
#include <optional>

class AppServices;
class QLabel;
class QListView;
class LabeledField;
namespace ui {
class EmptyState;
}

// True when one of the company's name, legal name, VAT number, registration number or phone contains the
// query as typed (case counts); an empty query matches every company.
bool companyMatches(const Customer &c, const QString &query);

// The companies among the catalogue's customers, in catalogue order, as one card each.
class CompanyListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { subtitleRole = Qt::UserRole + 1, missingRole, choosableRole };

    explicit CompanyListModel(bool branchAllowsCompanies, QObject *parent = nullptr);
    void setCustomers(const QList<Customer> &all);
    const Customer &at(int row) const { return _rows.at(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    bool _allowed;
    QList<Customer> _rows;
};

class CompanyFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void setQuery(const QString &query);

protected:
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override;

private:
    QString _query;
};

// The picker of the business buyer for a company invoice: the companies that can be the buyer (nothing
// missing, and the branch allows company invoices) can be chosen; it finishes Accepted with chosen().
class B2BPicker : public ui::ModalDialog {
    Q_OBJECT
public:
    B2BPicker(QWidget *context, AppServices &services);

    const std::optional<Customer> &chosen() const { return _chosen; }
    // Chooses the company in row `row` of the list as shown; nothing when it cannot be chosen.
    void choose(int row);

    LabeledField *searchField() const { return _search; }
    QListView *list() const { return _list; }
    CompanyFilter *shown() const { return _filter; }
    ui::EmptyState *emptyState() const { return _empty; }
    QLabel *notice() const { return _notice; }

private:
    void _refresh();

    std::optional<Customer> _chosen;
    CompanyListModel *_model;
    CompanyFilter *_filter;
    LabeledField *_search;
    QListView *_list;
    ui::EmptyState *_empty;
    QLabel *_notice = nullptr;
};

// Opens the picker and waits: the chosen company, or none.
QCoro::Task<std::optional<Customer>> pickBuyer(QWidget *context, AppServices &services);
