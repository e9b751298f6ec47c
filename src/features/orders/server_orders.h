#pragma once
// The tab of the invoices on the server, from every device, newest first, with a search by invoice number,
// customer name or order number. Typing waits 450 ms after the last change before the list loads again.
#include "ui/async_view.h"

#include <QJsonObject>
#include <QList>
#include <QTimer>
#include <QWidget>
#include <QCoroTask>
#include <chrono>

class AppServices;
class InvoiceList;
class LabeledField;

class ServerOrders : public QWidget {
    Q_OBJECT
public:
    using View = ui::AsyncView<QList<QJsonObject>>;
    static constexpr std::chrono::milliseconds debounce{450};

    explicit ServerOrders(AppServices &services, QWidget *parent = nullptr);

    LabeledField *search() const { return _search; }
    View *view() const { return _view; }
    // The list of the shown page; none while loading, failed or empty.
    InvoiceList *list() const;
    int reloadKey() const { return _reloadKey; }
    bool reloadPending() const { return _debounce.isActive(); }
    // Opens the detail sheet of a row and waits until it closes.
    QCoro::Task<> open(QJsonObject row, View::Reload reload);

signals:
    // A load of the list began, with the cleaned search text it sends.
    void loadStarted(const QString &q);

private:
    void _newView();
    QWidget *_page(QWidget *parent, const QList<QJsonObject> &rows, View::Reload reload);

    AppServices &_services;
    LabeledField *_search;
    QTimer _debounce;
    int _reloadKey = 0;
    View *_view = nullptr;
};
