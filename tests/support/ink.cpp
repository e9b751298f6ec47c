/*
 * Grabs the widget as an image, takes the most frequent colour as background and unites the pixels
 * that clearly differ from it into one rectangle. That rectangle is scaled from device to logical
 * pixels and moved into the coordinates of `in`, which must be an ancestor of w.
 */
#include "support/ink.h"

#include <QHash>
#include <QImage>
#include <QWidget>
#include <cstdlib>

namespace testing_support {

QRect inkRect(QWidget *w, QWidget *in)
{
    const QImage image = w->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most)
            most = it.value(), background = it.key();
    // Faint edges of anti-aliased glyphs do not count.
    const auto differs = [background](QRgb c) {
        // The channel differences are summed: 32 off in each of red, green and blue gives 96 and
        // does not count, 33 gives 99 and does.
        return std::abs(qRed(c) - qRed(background)) + std::abs(qGreen(c) - qGreen(background)) +
                   std::abs(qBlue(c) - qBlue(background)) + std::abs(qAlpha(c) - qAlpha(background)) > 96;
    };
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (differs(image.pixel(x, y)))
                ink |= QRect(x, y, 1, 1);
    if (ink.isEmpty())
        return ink;
    const qreal ratio = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1;
    const QRect logical(QPoint(int(ink.left() / ratio), int(ink.top() / ratio)),
                        QPoint(int(ink.right() / ratio), int(ink.bottom() / ratio)));
    return logical.translated(w->mapTo(in, QPoint(0, 0)));
}

} // namespace testing_support
