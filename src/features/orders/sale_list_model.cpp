#include "features/orders/sale_list_model.h"

#include "core/clock.h"
#include "features/orders/invoice_tile.h"
#include "services/sales_service.h"

SaleListModel::SaleListModel(SalesService &sales, QObject *parent) : QAbstractListModel(parent), _sales(sales)
{
    _rows = sales.sales();
}

int SaleListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant SaleListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _rows.size())
        return {};
    const Sale &sale = _rows.at(index.row());
    if (role == Qt::DisplayRole)
        return sale.invoiceNo();
    if (role == invoiceTileRole)
        return QVariant::fromValue(saleTile(sale, Clock::now()));
    return {};
}

void SaleListModel::follow()
{
    const QList<Sale> now = _sales.sales();
    // The rows held are still there behind the new ones when each is the same record: a record shares
    // its map, so this is a walk over pointers, not over the records' fields.
    const qsizetype added = now.size() - _rows.size();
    bool kept = added >= 0;
    for (qsizetype i = 0; kept && i < _rows.size(); ++i)
        kept = now.at(added + i).sameRecord(_rows.at(i));
    if (kept) {
        if (added > 0) {
            beginInsertRows({}, 0, int(added - 1));
            _rows = now;
            endInsertRows();
        }
        // Records change in place (status, e-invoice, server figures): repaint what was there.
        if (added < now.size())
            emit dataChanged(index(int(added)), index(int(now.size() - 1)));
        return;
    }
    beginResetModel();
    _rows = now;
    endResetModel();
}
