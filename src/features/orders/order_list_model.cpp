/*
 * Serves a fixed list of server rows, turning a row into an InvoiceTile each time the view asks
 * for its data.
 */
#include "features/orders/order_list_model.h"

#include "core/clock.h"
#include "features/orders/invoice_tile.h"

OrderListModel::OrderListModel(QList<QJsonObject> rows, QObject *parent)
    : QAbstractListModel(parent), _rows(std::move(rows))
{
}

int OrderListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant OrderListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _rows.size())
        return {};
    // Other roles leave here, before a tile is built for nothing.
    if (role != Qt::DisplayRole && role != invoiceTileRole)
        return {};
    // The clock matters only for a row without a time.
    const InvoiceTile tile = orderTile(_rows.at(index.row()), Clock::now());
    if (role == Qt::DisplayRole)
        return tile.number;
    return QVariant::fromValue(tile);
}
