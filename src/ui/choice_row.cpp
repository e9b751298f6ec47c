/*
 * Shows options as checkable buttons and keeps their check states and look in step with one
 * selected key. setOptions builds the buttons and setSelected moves the check; both call _restyle
 * when something changed, and _restyle takes the chosen state from the buttons themselves.
 * _options and _buttons run parallel, so index i must mean the same choice in both. A click goes
 * through setSelected before chosen is emitted, while a selection set from code emits nothing.
 */
#include "ui/choice_row.h"

#include "ui/theme.h"
#include "ui/theme_watch.h"

#include <QHBoxLayout>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace ui {

ChoiceRow::ChoiceRow(Look look, QList<Option> options, QString selected, QWidget *parent) : QWidget(parent), _look(look)
{
    _row = new QHBoxLayout(this);
    _row->setContentsMargins(0, 0, 0, 0);
    _row->setSpacing(look == Look::segmented ? 0 : 8);
    setOptions(std::move(options), std::move(selected));
    ui::themed(this, [this] { _restyle(); });
}

void ChoiceRow::setOptions(QList<Option> options, QString selected)
{
    // Screens pass their options again at every notice of what they show: rebuilding and restyling the
    // buttons each time would cost a style sheet's parse per button.
    if (options == _options && selected == _selected && _row->count() > 0)
        return;
    // Deleted later, not at once, because a handler of chosen may call setOptions while the
    // clicked button is still delivering its signal.
    for (QAbstractButton *b : _buttons)
        b->deleteLater();
    _buttons.clear();
    // Deleting a layout item frees the item and not its button; this also clears the trailing
    // stretch of the chips.
    while (_row->count() > 0)
        delete _row->takeAt(0);
    _options = std::move(options);
    _selected = std::move(selected);
    for (const Option &o : _options) {
        auto *b = new QPushButton(o.label, this);
        b->setObjectName(u"choice_"_s + o.key);
        b->setCheckable(true);
        b->setChecked(o.key == _selected);
        b->setCursor(Qt::PointingHandCursor);
        b->setProperty("choiceIcon", o.icon ? int(*o.icon) : 0);
        // Qt has already toggled the button when clicked arrives, so clicking the chosen one has
        // just unchecked it; setSelected checks it again.
        connect(b, &QPushButton::clicked, this, [this, key = o.key] {
            setSelected(key);
            emit chosen(key);
        });
        _buttons << b;
        _row->addWidget(b, _look == Look::segmented ? 1 : 0);
    }
    if (_look == Look::chips)
        _row->addStretch(1);
    _restyle();
}

void ChoiceRow::setSelected(const QString &key)
{
    // Screens tell the selection again at every refresh: restyling unchanged buttons parses their style
    // sheets anew.
    bool same = key == _selected;
    for (int i = 0; i < _buttons.size(); ++i) {
        same = same && _buttons[i]->isChecked() == (_options[i].key == key);
        // setChecked emits toggled but not clicked, so this cannot come back through the click
        // handler.
        _buttons[i]->setChecked(_options[i].key == key);
    }
    _selected = key;
    if (!same)
        _restyle();
}

QAbstractButton *ChoiceRow::button(const QString &key) const
{
    // The first option with the key wins; an unknown key gives null, which callers must check.
    for (int i = 0; i < _options.size(); ++i)
        if (_options[i].key == key)
            return _buttons[i];
    return nullptr;
}

QStringList ChoiceRow::keys() const
{
    QStringList out;
    for (const Option &o : _options)
        out << o.key;
    return out;
}

void ChoiceRow::_restyle()
{
    const ThemeColors &c = currentTheme().colors;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < _buttons.size(); ++i) {
        QAbstractButton *b = _buttons[i];
        const bool on = b->isChecked();
        const QColor fg = on ? c.onSurface : c.muted;
        QString radius;
        if (_look == Look::chips) {
            radius = u"border-radius: 12px;"_s;
        } else {
            // Joined segments: only the outer corners are round (the first option sits at the reading start).
            const bool first = i == 0, last = i == _buttons.size() - 1;
            // With three options in a right-to-left layout, button 0 lies at the right edge and
            // gets the right corners, and button 2 gets the left ones.
            const bool roundRight = rtl ? first : last, roundLeft = rtl ? last : first;
            radius = u"border-radius: 0px; border-top-right-radius: %1px; border-bottom-right-radius: %1px; "
                                    "border-top-left-radius: %2px; border-bottom-left-radius: %2px;"_s
                         .arg(roundRight ? 20 : 0)
                         .arg(roundLeft ? 20 : 0);
        }
        // The first arg call fills %1 to %4 together; the second fills %5, the lowest marker left,
        // in both height rules.
        b->setStyleSheet(u"QPushButton { background-color: %1; color: %2; border: 1px solid %3; %4 "
                                        "min-height: %5px; max-height: %5px; padding: 0px 14px; "
                                        "font-size: 14px; font-weight: 700; }"_s
                             .arg(on ? c.secondaryContainer.name() : u"transparent"_s, fg.name(),
                                  c.outline.name(), radius)
                             .arg(_look == Look::chips ? 34 : 40));
        // Zero stands for an option without an icon, which is why setOptions can store the glyph
        // as a plain int.
        const int glyph = b->property("choiceIcon").toInt();
        if (glyph)
            b->setIcon(icons::icon(icons::Glyph(glyph), fg, 18));
    }
}

} // namespace ui
