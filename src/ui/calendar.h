#pragma once
#include <QCalendarWidget>

namespace ui {

// The month calendar of every date picker, as in Saudi Arabia whatever the machine's locale: Arabic month
// and day names, the week from Sunday, and Friday and Saturday marked as the weekend.
class Calendar : public QCalendarWidget {
    Q_OBJECT
public:
    explicit Calendar(QWidget *parent = nullptr);

    static bool weekend(Qt::DayOfWeek day) { return day == Qt::Friday || day == Qt::Saturday; }
};

} // namespace ui
