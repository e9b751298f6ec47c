#pragma once
#include "ui/async_view.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QWidget>

class AppServices;
class QPushButton;

// The expenses section: the newest 300 expenses, this month's total, adding through the sheet (online only)
// and deleting after a confirmation.
class ExpensesScreen : public QWidget {
    Q_OBJECT
public:
    using Rows = QList<QJsonObject>;
    // What the page shows: the newest rows, and the month's total over all of the month's rows (more may
    // have been written this month than the list holds).
    struct Page {
        Rows rows;
        double monthTotal = 0;
    };
    explicit ExpensesScreen(AppServices &services, QWidget *parent = nullptr);

    ui::AsyncView<Page> *view() const { return _view; }
    QPushButton *addButton() const { return _add; }
    int reloadCount() const { return _reload; }

    // The sum of the rows created in now's UTC+3 calendar month; rows without a readable time count nothing.
    static double monthTotal(const Rows &rows, const QDateTime &now);
    // The card's second line: category, payment text and the UTC+3 date of the row.
    static QString detailLine(const QJsonObject &row, const QDateTime &now);
    static double rowAmount(const QJsonObject &row);

    QCoro::Task<> add();
    QCoro::Task<> remove(QJsonObject row, ui::AsyncView<Page>::Reload reload);

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void _makeView();
    QWidget *_page(QWidget *parent, const Page &page, ui::AsyncView<Page>::Reload reload);

    AppServices &_services;
    QWidget *_body;
    ui::AsyncView<Page> *_view = nullptr;
    QPushButton *_add;
    int _reload = 0;
};
