#include "data/cash_move.h"

#include "data/word_table.h"

namespace {

constexpr std::pair<CashDirection, QStringView> directionWords[] = {
    {CashDirection::in, u"in"},
    {CashDirection::out, u"out"},
};

} // namespace

QString cashDirectionKey(CashDirection d) { return wordIn(directionWords, d); }
std::optional<CashDirection> cashDirectionOf(const QString &key) { return valueIn(directionWords, key); }
