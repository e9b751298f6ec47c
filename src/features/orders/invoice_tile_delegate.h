#pragma once
// Paints one invoice tile as a card: the badge (a building for a business buyer, else a receipt) in the
// colour of the e-invoice status, the number and the date line, the status chip, and the amount.
#include <QStyledItemDelegate>

class InvoiceTileDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
