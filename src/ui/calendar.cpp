#include "ui/calendar.h"

#include "ui/theme.h"

#include <QTextCharFormat>

namespace ui {

Calendar::Calendar(QWidget *parent) : QCalendarWidget(parent)
{
    setLocale(QLocale(QLocale::Arabic, QLocale::SaudiArabia));
    setFirstDayOfWeek(Qt::Sunday);
    // Arabic has no short day names: the full ones do not fit a column, the one-letter ones do.
    setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
    // ISO week numbers count from Monday: beside weeks from Sunday they would mislead.
    setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // Qt marks Saturday and Sunday by default; every day is set so only the Saudi weekend stands out.
    QTextCharFormat weekendDay;
    weekendDay.setForeground(tone::red);
    for (int day = Qt::Monday; day <= Qt::Sunday; ++day) {
        const auto d = Qt::DayOfWeek(day);
        setWeekdayTextFormat(d, weekend(d) ? weekendDay : QTextCharFormat());
    }
}

} // namespace ui
