#pragma once
#include <QList>
#include <QString>
#include <initializer_list>
#include <optional>
#include <utility>

// A fixed table from a stored code to its printed label, in the table's own order.
class LabelTable {
public:
    LabelTable(std::initializer_list<std::pair<const char *, const char *>> rows);
    // Rows whose codes are made elsewhere (the stored words of a closed set).
    explicit LabelTable(QList<std::pair<QString, QString>> rows) : _rows(std::move(rows)) {}

    std::optional<QString> find(const QString &code) const;
    // The label, or the code itself when the table has none.
    QString operator()(const QString &code) const { return find(code).value_or(code); }
    const QList<std::pair<QString, QString>> &entries() const { return _rows; }

private:
    QList<std::pair<QString, QString>> _rows;
};
