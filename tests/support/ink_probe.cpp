#include "support/ink_probe.h"

#include "ui/theme_watch.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHash>
#include <QPixmap>
#include <QWidget>
#include <cstdlib>

namespace ink_probe {

namespace {
const QColor marker(255, 0, 255);

bool isMarker(const QColor &c)
{
    return c.red() > 230 && c.green() < 40 && c.blue() > 230;
}

bool differs(const QColor &a, const QColor &b, int tolerance)
{
    return std::abs(a.red() - b.red()) > tolerance || std::abs(a.green() - b.green()) > tolerance ||
           std::abs(a.blue() - b.blue()) > tolerance || std::abs(a.alpha() - b.alpha()) > tolerance;
}
} // namespace

void applyTheme(Brightness brightness)
{
    QApplication::setLayoutDirection(Qt::RightToLeft);
    ui::applyTheme(buildTheme(brightness));
}

QImage shot(QWidget *w)
{
    QWidget *top = w->window();
    const QRect r(w->mapTo(top, QPoint(0, 0)), w->size());
    return top->grab(r).toImage().scaled(w->size());
}

QRect inkBounds(const QImage &image, const QColor &background, int tolerance, QRect within)
{
    if (within.isNull())
        within = image.rect();
    within &= image.rect();
    QRect found;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            if (differs(image.pixelColor(x, y), background, tolerance))
                found |= QRect(x, y, 1, 1);
    return found;
}

ButtonInk buttonInk(QAbstractButton *b)
{
    QPixmap block(b->iconSize());
    block.fill(marker);
    b->setIcon(QIcon(block));
    // The button alone, so that one scrolled out of its page is drawn whole.
    const QImage image = b->grab().toImage();
    ButtonInk ink;
    // The band through the middle holds the icon and the label; the border and round corners stay out.
    const QRect band(3, image.height() / 2 - 10, image.width() - 6, 20);
    QHash<QRgb, int> seen;
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (isMarker(c))
                ink.icon |= QRect(x, y, 1, 1);
            else
                ++seen[c.rgba()];
        }
    // The background is the commonest colour of the band; the label is what differs from it.
    int most = 0;
    for (auto it = seen.cbegin(); it != seen.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            ink.fill = QColor::fromRgba(it.key());
        }
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (!isMarker(c) && !ink.icon.adjusted(-1, -1, 1, 1).contains(x, y) && differs(c, ink.fill, 60))
                ink.label |= QRect(x, y, 1, 1);
        }
    return ink;
}

} // namespace ink_probe
