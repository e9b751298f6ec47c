#pragma once
#include <QString>

class QWidget;

namespace settings {
// A label at the start and its value in bold at the end; ltr lays the value out left to right (numbers,
// codes, e-mail). The value label is named `valueName` for tests.
QWidget *row(const QString &label, const QString &value, bool ltr = false, const QString &valueName = {},
             QWidget *parent = nullptr);
} // namespace settings
