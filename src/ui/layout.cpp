#include "ui/layout.h"

#include <QLayout>
#include <QWidget>

namespace ui {

bool isWide(const QWidget *context)
{
    return context && context->window()->width() >= wideWidth;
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
        delete item;
    }
}

} // namespace ui
