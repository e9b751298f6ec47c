/*
 * Lays out ten digit keys and a backspace key and turns their clicks into signals; the typed
 * digits are not stored here, so the receiver keeps the entry. Colours and sizes are read from the
 * current theme inside callbacks handed to themed. The style sheet finds the keys by the object
 * name that keyButton gives them.
 */
#include "ui/keypad.h"

#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/theme_watch.h"

#include <QGridLayout>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace ui {
namespace {

QPushButton *keyButton(QWidget *parent)
{
    auto *b = new QPushButton(parent);
    b->setObjectName(u"keypadKey"_s);
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return b;
}

} // namespace

Keypad::Keypad(QWidget *parent) : QWidget(parent)
{
    setLayoutDirection(Qt::LeftToRight);
    themed(this, [this] {
        const Theme &t = currentTheme();
        // The arg calls must keep this order, as each fills the lowest numbers still open: three
        // colours take %1 to %3, the height both %4, the font size %5, the last two colours %6 and
        // %7.
        setStyleSheet(u"#keypadKey { background-color: %1; color: %2; border: 1px solid %3; "
                      "border-radius: 16px; min-height: %4px; max-height: %4px; font-size: %5px; "
                      "font-weight: 700; padding: 0px; } #keypadKey:hover { background-color: %6; } "
                      "#keypadKey:pressed { background-color: %7; }"_s
                          .arg(t.colors.fieldFill.name(), t.colors.onSurface.name(), t.colors.outline.name())
                          .arg(t.px(60))
                          .arg(t.px(26))
                          .arg(t.colors.surfaceContainer.name(), t.colors.primaryContainer.name()));
    });
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(12);
    for (int n = 1; n <= 10; ++n) {
        // 10 % 10 makes the tenth key 0, in row 9 / 3 = 3; 5 goes to row 1, column 1.
        const QString digit = QString::number(n % 10);
        auto *b = keyButton(this);
        b->setText(digit);
        connect(b, &QPushButton::clicked, this, [this, digit] { emit digitPressed(digit); });
        // 0 sits under 8, between the empty corner and backspace.
        grid->addWidget(b, (n - 1) / 3, n == 10 ? 1 : (n - 1) % 3);
    }
    auto *backKey = keyButton(this);
    backKey->setAccessibleName(u"backspace"_s);
    themed(backKey, [backKey] { backKey->setIcon(icons::icon(icons::backspace, currentTheme().colors.onSurface, 26)); });
    backKey->setIconSize({26, 26});
    connect(backKey, &QPushButton::clicked, this, &Keypad::backPressed);
    grid->addWidget(backKey, 3, 2);
}

} // namespace ui
