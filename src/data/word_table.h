#pragma once
// A closed set's values beside the words they are stored and sent as, read both ways. The first row is
// the word of a value the table lacks (which a complete table never meets).
#include <QString>
#include <QStringView>
#include <cstddef>
#include <optional>
#include <utility>

template <typename E, std::size_t N>
QString wordIn(const std::pair<E, QStringView> (&table)[N], E value)
{
    for (const auto &[v, w] : table)
        if (v == value)
            return w.toString();
    return table[0].second.toString();
}

template <typename E, std::size_t N>
std::optional<E> valueIn(const std::pair<E, QStringView> (&table)[N], QStringView word)
{
    for (const auto &[v, w] : table)
        if (w == word)
            return v;
    return std::nullopt;
}
