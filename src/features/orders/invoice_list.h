#pragma once
// The scrolling list of invoice tiles: one delegate paints every row, so a long list costs one widget.
// A click, or Enter on the current row, opens that row.
#include <QListView>

class InvoiceList : public QListView {
    Q_OBJECT
public:
    explicit InvoiceList(QAbstractItemModel *model, QWidget *parent = nullptr);

signals:
    void opened(int row);

protected:
    void keyPressEvent(QKeyEvent *e) override;
};
