/*
 * Helpers for screens that adapt to the window's width and rebuild their layouts in place.
 */
#include "ui/layout.h"

#include <QHBoxLayout>
#include <QLayout>
#include <QWidget>

namespace ui {

bool isWide(const QWidget *context)
{
    return context && context->window()->width() >= wideWidth;
}

QWidget *sideBySide(QWidget *a, QWidget *b)
{
    auto *w = new QWidget;
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(a, 1);
    row->addWidget(b, 1);
    return w;
}

void clearLayout(QLayout *box)
{
    while (QLayoutItem *item = box->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        } else if (QLayout *l = item->layout()) {
            clearLayout(l);
        }
        // takeAt hands the item over to the caller. For a nested layout the item is the layout
        // itself, so it is emptied before this deletes it.
        delete item;
    }
}

} // namespace ui
