#pragma once
#include <QColor>
#include <QList>
#include <QRect>
#include <QWidget>

// 24 bars of sales per hour in a 120-pixel-high area, hour 0 at the left whatever the text direction,
// every bar at the maximum in the highlight colour; hours 0, 3, ..., 21 are written under their bars and
// each bar's tooltip tells its hour and amount.
class HoursChart : public QWidget {
    Q_OBJECT
public:
    explicit HoursChart(QList<double> totals, QWidget *parent = nullptr);

    // The colour of the bars at the maximum.
    static QColor highlightColor() { return QColor(0x3C, 0xBE, 0xA4); }

    const QList<double> &totals() const { return _slots; }
    double max() const { return _max; }
    // The bar of an hour as painted now, and its colour.
    QRect barRect(int hour) const;
    QColor barColor(int hour) const;
    QString tooltipOf(int hour) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;
    bool event(QEvent *e) override;

private:
    QRect _column(int hour) const;

    QList<double> _slots;
    double _max = 0;
};
