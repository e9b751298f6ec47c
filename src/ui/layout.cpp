#include "ui/layout.h"

#include <QWidget>

namespace ui {

bool isWide(const QWidget *context)
{
    return context && context->window()->width() >= wideWidth;
}

} // namespace ui
