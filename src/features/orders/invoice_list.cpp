/*
 * Sets up a flat, transparent list view whose rows are drawn by InvoiceTileDelegate, and turns a
 * click or Enter into the opened signal with the row number.
 */
#include "features/orders/invoice_list.h"

#include "features/orders/invoice_tile_delegate.h"

#include <QKeyEvent>

using namespace Qt::StringLiterals;

InvoiceList::InvoiceList(QAbstractItemModel *model, QWidget *parent) : QListView(parent)
{
    setObjectName(u"invoiceList"_s);
    setModel(model);
    setItemDelegate(new InvoiceTileDelegate(this));
    // Lets the view measure one row for all, which holds because the delegate's sizeHint() ignores
    // the index.
    setUniformItemSizes(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The arrow keys still move the current index, which Enter relies on.
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(u"QListView { background: transparent; }"_s);
    setViewportMargins(16, 4, 16, 16);
    connect(this, &QListView::clicked, this, [this](const QModelIndex &i) { emit opened(i.row()); });
}

void InvoiceList::keyPressEvent(QKeyEvent *e)
{
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        emit opened(currentIndex().row());
        return;
    }
    QListView::keyPressEvent(e);
}
