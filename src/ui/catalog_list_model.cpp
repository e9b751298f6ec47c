#include "ui/catalog_list_model.h"

#include "services/catalog_service.h"

namespace ui {

namespace {

QList<ProductSearchKeys> keysOf(const QList<Product> &rows, qsizetype from, qsizetype to)
{
    QList<ProductSearchKeys> out;
    out.reserve(to - from);
    for (qsizetype i = from; i < to; ++i)
        out << ProductSearchKeys(rows[i]);
    return out;
}

} // namespace

CatalogListModel::CatalogListModel(const CatalogService &catalog, QObject *parent)
    : QAbstractListModel(parent), _catalog(catalog), _rows(catalog.products()),
      _keys(keysOf(_rows, 0, _rows.size()))
{
    connect(&catalog, &CatalogService::changed, this, &CatalogListModel::_follow);
}

int CatalogListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant CatalogListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _rows.size())
        return {};
    const Product &p = _rows[index.row()];
    if (role == Qt::DisplayRole)
        return p.displayName;
    if (role == idRole)
        return p.id;
    if (role == productRole)
        return QVariant::fromValue(&p);
    return {};
}

void CatalogListModel::_resetTo(const QList<Product> &next)
{
    beginResetModel();
    _rows = next;
    _keys = keysOf(_rows, 0, _rows.size());
    endResetModel();
}

bool CatalogListModel::_moveOne(const QList<Product> &next, qsizetype first, qsizetype last)
{
    const auto sameRun = [&](qsizetype oldFrom, qsizetype newFrom, qsizetype count) {
        for (qsizetype i = 0; i < count; ++i)
            if (_rows[oldFrom + i].id != next[newFrom + i].id)
                return false;
        return true;
    };
    const qsizetype count = last - first;
    qsizetype from = -1;
    qsizetype to = -1;
    if (_rows[first].id == next[last].id && sameRun(first + 1, first, count)) {
        from = first; // moved down to the end of the run
        to = last;
    } else if (_rows[last].id == next[first].id && sameRun(first, first + 1, count)) {
        from = last; // moved up to the start of the run
        to = first;
    } else {
        return false;
    }
    beginMoveRows({}, int(from), int(from), {}, int(to > from ? to + 1 : to));
    _rows.move(from, to);
    _keys.move(from, to);
    endMoveRows();
    // The moved row and any other kept row may carry changed fields.
    for (qsizetype i = 0; i < _rows.size(); ++i)
        if (_rows[i].text != next[i].text) {
            _rows[i] = next[i];
            _keys[i] = ProductSearchKeys(next[i]);
            emit dataChanged(index(int(i)), index(int(i)));
        }
    _rows = next;
    return true;
}

void CatalogListModel::_follow()
{
    const QList<Product> &next = _catalog.products();
    // A notice that left the list alone (a sync with no product changes, customers, business data).
    if (next.isSharedWith(_rows))
        return;
    // The runs of the same ids at both ends; between them, the old rows go and the new ones come.
    const qsizetype oldSize = _rows.size();
    const qsizetype newSize = next.size();
    qsizetype head = 0;
    while (head < oldSize && head < newSize && _rows[head].id == next[head].id)
        ++head;
    qsizetype tail = 0;
    while (tail < oldSize - head && tail < newSize - head && _rows[oldSize - 1 - tail].id == next[newSize - 1 - tail].id)
        ++tail;
    const qsizetype removed = oldSize - head - tail;
    const qsizetype inserted = newSize - head - tail;
    // One product moved (its sort order or name changed): a move, however far.
    if (removed == inserted && removed > 1 && _moveOne(next, head, head + removed - 1))
        return;
    // Replacing most of the list row by row costs the views more than one reset.
    if (oldSize > 0 && 2 * std::max(removed, inserted) > std::max(oldSize, newSize)) {
        _resetTo(next);
        return;
    }
    // Rows kept at both ends whose fields changed are reported as changed where they stand.
    const auto refresh = [&](qsizetype from, qsizetype to) {
        qsizetype start = -1;
        for (qsizetype i = from; i <= to; ++i) {
            if (i < to && _rows[i].text != next[i].text) {
                _rows[i] = next[i];
                _keys[i] = ProductSearchKeys(next[i]);
                if (start < 0)
                    start = i;
            } else if (start >= 0) {
                emit dataChanged(index(int(start)), index(int(i - 1)));
                start = -1;
            }
        }
    };
    refresh(0, head);
    if (removed > 0) {
        beginRemoveRows({}, int(head), int(head + removed - 1));
        _rows.remove(head, removed);
        _keys.remove(head, removed);
        endRemoveRows();
    }
    if (inserted > 0) {
        beginInsertRows({}, int(head), int(head + inserted - 1));
        _rows.insert(head, inserted, next[head]);
        _keys.insert(head, inserted, ProductSearchKeys());
        for (qsizetype i = head; i < head + inserted; ++i) {
            _rows[i] = next[i];
            _keys[i] = ProductSearchKeys(next[i]);
        }
        endInsertRows();
    }
    refresh(newSize - tail, newSize);
    // Equal to the catalogue's list now: share it, so that a notice without product changes costs nothing.
    _rows = next;
}

} // namespace ui
