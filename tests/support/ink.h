#pragma once
#include <QRect>

class QWidget;

namespace testing_support {
// Where a widget's text or marks are drawn: the bounding box of its pixels that differ from its most common
// colour (its background), in the coordinates of `in`. Empty when it draws nothing but its background.
QRect inkRect(QWidget *w, QWidget *in);
} // namespace testing_support
