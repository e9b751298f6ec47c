#include "features/orders/sale_list_model.h"

#include "core/clock.h"
#include "features/orders/invoice_tile.h"
#include "services/sales_service.h"

SaleListModel::SaleListModel(SalesService &sales, QObject *parent) : QAbstractListModel(parent), _sales(sales)
{
    _rows = sales.sales();
    for (const Sale &s : std::as_const(_rows))
        _ids << s.id();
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
    QStringList ids;
    for (const Sale &s : now)
        ids << s.id();
    const qsizetype added = ids.size() - _ids.size();
    if (added >= 0 && ids.mid(added) == _ids) {
        if (added > 0) {
            beginInsertRows({}, 0, int(added - 1));
            _rows = now;
            _ids = ids;
            endInsertRows();
        }
        // Records change in place (status, e-invoice, server figures): repaint what was there.
        if (added < ids.size())
            emit dataChanged(index(int(added)), index(int(ids.size() - 1)));
        return;
    }
    beginResetModel();
    _rows = now;
    _ids = ids;
    endResetModel();
}
