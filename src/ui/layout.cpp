#include "ui/layout.h"

#include <QWidget>

bool isWide(const QWidget *context)
{
    return context && context->window()->width() >= wideWidth;
}
