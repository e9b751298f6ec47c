#pragma once
// One load of the server's invoices, in the server's order.
#include <QAbstractListModel>
#include <QJsonObject>
#include <QList>

class OrderListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit OrderListModel(QList<QJsonObject> rows, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    const QJsonObject &rowAt(int row) const { return _rows.at(row); }

private:
    QList<QJsonObject> _rows;
};
