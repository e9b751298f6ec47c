#pragma once
#include <QString>
#include <optional>

// Money put into the cash drawer during a shift, or taken out of it.
enum class CashDirection { in, out };

// "in", "out": the word a cash move is sent and reported with.
QString cashDirectionKey(CashDirection d);
std::optional<CashDirection> cashDirectionOf(const QString &key);
