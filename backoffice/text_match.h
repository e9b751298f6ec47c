#pragma once
#include <QString>

// Matches text against a filter pattern in which "*" stands for any run of characters and every other
// character (including "%" and "_") stands for itself; fold compares case-insensitively.
bool wildcardMatch(const QString &text, const QString &pattern, bool fold);
