#pragma once
#include "ui/async_view.h"

#include <QJsonObject>
#include <QList>
#include <QWidget>

class AppServices;
class PurchaseForm;
class QPushButton;
class QStackedWidget;

// The purchases section: the tenant's purchase invoices with their deductible input VAT, marking one paid,
// and the form page that records a new one (online only).
class PurchasesScreen : public QWidget {
    Q_OBJECT
public:
    using Rows = QList<QJsonObject>;
    explicit PurchasesScreen(AppServices &services, QWidget *parent = nullptr);

    ui::AsyncView<Rows> *view() const { return _view; }
    QPushButton *addButton() const { return _add; }
    PurchaseForm *form() const { return _form; }
    int reloadCount() const { return _reload; }

    // The VAT of the rows whose `deductible` is not false.
    static double deductibleVat(const Rows &rows);

    void openForm();
    QCoro::Task<> markPaid(QJsonObject row, ui::AsyncView<Rows>::Reload reload);

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void _makeView();
    void _closeForm(bool saved);
    QWidget *_page(QWidget *parent, const Rows &rows, ui::AsyncView<Rows>::Reload reload);

    AppServices &_services;
    QStackedWidget *_stack;
    QWidget *_listPage;
    QWidget *_body;
    ui::AsyncView<Rows> *_view = nullptr;
    PurchaseForm *_form = nullptr;
    QPushButton *_add;
    int _reload = 0;
};
