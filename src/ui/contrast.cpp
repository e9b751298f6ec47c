/*
 * Measures how well two colours read against each other and adjusts one until it reads. readableOn
 * steps the lightness and asks contrastRatio after each step; that in turn compares luminances.
 */
#include "ui/contrast.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {
double linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}
} // namespace

double relativeLuminance(const QColor &c)
{
    const QColor rgb = c.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor over(const QColor &top, const QColor &below)
{
    // The result is opaque: black at alpha 0.25 over white gives 0 * 0.25 + 1 * 0.75 = 0.75 in
    // each channel.
    const double a = top.alphaF();
    const auto mix = [a](double t, double b) { return t * a + b * (1 - a); };
    return QColor::fromRgbF(float(mix(top.redF(), below.redF())), float(mix(top.greenF(), below.greenF())),
                            float(mix(top.blueF(), below.blueF())));
}

QColor readableOn(const QColor &ink, const QColor &fill, double minimum)
{
    QColor opaque = ink;
    opaque.setAlpha(255);
    if (contrastRatio(opaque, fill) >= minimum)
        return opaque;
    // Move the lightness away from the fill's: towards black on a light fill, towards white on a dark one.
    const bool darken = relativeLuminance(fill) > 0.18;
    float h, s, l, a;
    opaque.getHslF(&h, &s, &l, &a);
    // Steps of 0.01 cover the whole lightness range, and the first that passes is the smallest
    // change found.
    for (int step = 1; step <= 100; ++step) {
        const float next = darken ? std::max(0.0f, l - step * 0.01f) : std::min(1.0f, l + step * 0.01f);
        const QColor c = QColor::fromHslF(h, s, next);
        if (contrastRatio(c, fill) >= minimum)
            return c;
    }
    // Near the 0.18 threshold black and white both reach only about 4.6:1, so a minimum of 7 can
    // still be missed here.
    return darken ? QColor(Qt::black) : QColor(Qt::white);
}

} // namespace ui
