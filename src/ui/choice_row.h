#pragma once
#include "ui/icons.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QAbstractButton;
class QButtonGroup;
class QHBoxLayout;

namespace ui {

// A row of exclusive choices without check marks: a segmented control (joined, equal widths) or a row of
// choice chips (pills, as wide as their labels). Choosing the chosen one again keeps it chosen.
class ChoiceRow : public QWidget {
    Q_OBJECT
public:
    enum class Look { segmented, chips };
    struct Option {
        QString key;
        QString label;
        std::optional<icons::Glyph> icon;
        bool operator==(const Option &) const = default;
    };
    ChoiceRow(Look look, QList<Option> options, QString selected, QWidget *parent = nullptr);

    // Replaces the options; a selection that is no longer offered leaves none chosen. The same options and
    // selection again leave the buttons as they are.
    void setOptions(QList<Option> options, QString selected);
    QString selected() const { return _selected; }
    void setSelected(const QString &key);
    // The button of a key (tests click it).
    QAbstractButton *button(const QString &key) const;
    QStringList keys() const;

signals:
    void chosen(QString key);

private:
    void _restyle();

    Look _look;
    QList<Option> _options;
    QString _selected;
    QHBoxLayout *_row;
    QList<QAbstractButton *> _buttons;
};

} // namespace ui
