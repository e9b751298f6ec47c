#pragma once
#include <QString>
#include <optional>

namespace ui {
// A number as typed in a form field; none when the text does not read as a finite number.
std::optional<double> readNumber(const QString &text);
// The same, with a decimal comma read as a point.
std::optional<double> readDecimal(const QString &text);
}
