#pragma once
// The tab of this device's sales with their upload queue: the pending banner with the authority's 24-hour
// reminder and the upload-now button, then every sale, newest first. F5 uploads the queue and then reads
// back the e-invoice states.
#include <QWidget>
#include <QCoroTask>

class AppServices;
class InvoiceList;
class QLabel;
class QPushButton;
class QStackedWidget;
class SaleListModel;
namespace ui {
class EmptyState;
class RebuildGate;
class Spinner;
class Card;
}

class DeviceSales : public QWidget {
    Q_OBJECT
public:
    explicit DeviceSales(AppServices &services, QWidget *parent = nullptr);

    bool empty() const;
    ui::Card *banner() const { return _banner; }
    QString bannerText() const;
    QPushButton *uploadButton() const { return _upload; }
    InvoiceList *list() const { return _list; }
    SaleListModel *model() const { return _model; }
    bool refreshing() const { return _refreshing; }
    // Uploads the queue, then reads back the e-invoice states (the refresh indicator shows meanwhile).
    QCoro::Task<> refresh();
    // Opens the detail sheet of a sale of the list and waits until it closes.
    QCoro::Task<> open(int row);

private:
    void _update();

    AppServices &_services;
    QStackedWidget *_pages;
    ui::EmptyState *_empty;
    ui::Card *_banner;
    QLabel *_bannerText;
    QPushButton *_upload;
    ui::Spinner *_spinner;
    SaleListModel *_model;
    InvoiceList *_list;
    ui::RebuildGate *_gate;
    bool _refreshing = false;
};
