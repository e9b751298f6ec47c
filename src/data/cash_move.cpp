/*
 * One table serves both directions of the conversion, so they cannot disagree; an unknown word
 * gives none.
 */
#include "data/cash_move.h"

#include "core/word_table.h"

namespace {

constexpr WordRow<CashDirection> directionWords[] = {
    {CashDirection::in, u"in"},
    {CashDirection::out, u"out"},
};

} // namespace

QString cashDirectionKey(CashDirection d) { return wordOf(directionWords, d); }
std::optional<CashDirection> cashDirectionOf(const QString &key) { return keyOf(directionWords, key); }
