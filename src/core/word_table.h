#pragma once
// The tables of the closed sets: constant arrays of rows, in the order screens list them, read both ways by
// the lookups below. A `WordRow` holds a value, the word it is stored and sent as, and its Arabic label (empty
// where the set has none); a `LabelRow` words another table's keys (a second wording, or the labels of words
// that have no enum).
#include <QString>
#include <QStringView>
#include <cstddef>
#include <optional>

template <typename K>
struct WordRow {
    K key;
    QStringView word;
    QStringView label = {};
};

template <typename K>
struct LabelRow {
    K key;
    QStringView label;
};

// The word of a value; the first row's word for a value the table lacks (a complete table never meets one).
template <typename Row, std::size_t N>
QString wordOf(const Row (&table)[N], decltype(Row::key) key)
{
    for (const Row &row : table)
        if (row.key == key)
            return row.word.toString();
    return table[0].word.toString();
}

template <typename Row, std::size_t N>
std::optional<decltype(Row::key)> keyOf(const Row (&table)[N], QStringView word)
{
    for (const Row &row : table)
        if (row.word == word)
            return row.key;
    return std::nullopt;
}

// The label of a key; none when the table has no label for it.
template <typename Row, std::size_t N>
std::optional<QString> labelOf(const Row (&table)[N], decltype(Row::key) key)
{
    for (const Row &row : table)
        if (row.key == key && !row.label.isEmpty())
            return row.label.toString();
    return std::nullopt;
}

// The label of a stored word; the word itself when the table has no label for it.
template <typename Row, std::size_t N>
QString labelOfWord(const Row (&table)[N], QStringView word)
{
    for (const Row &row : table)
        if (row.word == word && !row.label.isEmpty())
            return row.label.toString();
    return word.toString();
}
