#pragma once
// This device's sales, newest first, as the device tab's list shows them. Follows SalesService when the tab
// tells it to (it does so only while it is shown): a sale added at the head is inserted as rows, a change of
// records in place repaints them, anything else resets.
#include "data/sale.h"

#include <QAbstractListModel>
#include <QList>

class SalesService;

class SaleListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit SaleListModel(SalesService &sales, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Sale saleAt(int row) const { return _rows.at(row); }
    // Brings the rows to the service's sales.
    void follow();

private:
    SalesService &_sales;
    QList<Sale> _rows;
};
