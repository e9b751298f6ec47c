#include "ui/number_text.h"

#include <cmath>

namespace ui {

std::optional<double> readNumber(const QString &text)
{
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

std::optional<double> readDecimal(const QString &text)
{
    return readNumber(QString(text).replace(QLatin1Char(','), QLatin1Char('.')));
}

} // namespace ui
