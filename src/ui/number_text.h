#pragma once
#include <QString>
#include <optional>

class QLineEdit;

namespace ui {

// The Western digit of one character: Western, Arabic-Indic (٠-٩) or Eastern Arabic-Indic (۰-۹); none
// for anything else.
std::optional<int> digitValue(QChar c);

// The one reader of a number the operator types (an amount, a quantity, a price): digits of any of the
// three sets, and one decimal separator written ".", "," or "٫". A leading "-" reads as a minus, for the
// forms that refuse it with their own message. None when empty or anything else: a "+", spaces inside,
// grouping, an exponent, a second separator, letters.
std::optional<double> readNumber(const QString &text);

// Lets into a field only what readNumber reads without a sign: digits of the three sets and the decimal
// separators.
void limitToNumber(QLineEdit *edit);

} // namespace ui
