#pragma once
#include "ui/icons.h"

#include <QList>
#include <QString>
#include <QWidget>

namespace shell {

// The bottom navigation bar of the narrow shell: height 68, an indicator behind the selected icon,
// labels in small bold type, a badge on an icon with a count above 0.
class PhoneBar : public QWidget {
    Q_OBJECT
public:
    struct Destination {
        icons::Glyph icon;
        QString label;
        int badge = 0;
        bool operator==(const Destination &) const = default;
    };
    explicit PhoneBar(QWidget *parent = nullptr);

    void setDestinations(QList<Destination> destinations, int selected);
    const QList<Destination> &destinations() const { return _destinations; }
    int selected() const { return _selected; }
    // The centre of a destination, for tests that click it.
    QPoint centreOf(int index) const;
    QSize sizeHint() const override { return {360, 68}; }

signals:
    void tapped(int index);

protected:
    void paintEvent(QPaintEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    QRect _cell(int index) const;

    QList<Destination> _destinations;
    int _selected = 0;
};

} // namespace shell
