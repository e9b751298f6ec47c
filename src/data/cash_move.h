#pragma once
#include <QString>

// Money put into the cash drawer during a shift, or taken out of it.
enum class CashDirection { in, out };

// "in", "out": the word a cash move is sent with.
QString cashDirectionKey(CashDirection d);
