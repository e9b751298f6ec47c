/*
 * Builds a card with an optional icon, a caption and one figure. The figure becomes text once,
 * through valueText, and goes into a label that picks its own font size again whenever it is
 * resized. The card keeps no copy of the number: value() finds that label by its object name and
 * returns the formatted text.
 */
#include "ui/stat_tile.h"

#include "core/format.h"
#include "ui/theme.h"
#include "ui/text.h"
#include "ui/theme_watch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <cmath>

using namespace Qt::StringLiterals;

namespace ui {

namespace {

// One line of the heaviest type, made smaller until it fits its width.
class FitLabel : public QLabel {
public:
    FitLabel(const QString &text, int pixelSize, QWidget *parent) : QLabel(text, parent), _pixelSize(pixelSize)
    {
        // With the width ignored, a layout may make the label narrower than its text, which is
        // what gives _fit something to do.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        _fit();
    }

protected:
    void resizeEvent(QResizeEvent *e) override
    {
        QLabel::resizeEvent(e);
        _fit();
    }

private:
    void _fit()
    {
        QFont f = font();
        f.setWeight(QFont::Black);
        // Each fit starts from the full size, so text that was shrunk grows back when the tile
        // widens.
        f.setPixelSize(_pixelSize);
        // A width of 10 px or less counts as not laid out yet; the huge room then keeps the full
        // size.
        const int room = width() > 10 ? width() : 100000;
        while (f.pixelSize() > 8 && QFontMetrics(f).horizontalAdvance(text()) > room)
            f.setPixelSize(f.pixelSize() - 1);
        setFont(f);
        setFixedHeight(QFontMetrics(QFont(f.family(), -1)).height() + _pixelSize / 2);
        setMinimumHeight(int(_pixelSize * 1.5));
    }

    int _pixelSize;
};

} // namespace

StatTile::StatTile(Args args, QWidget *parent) : Card({.inset = QMargins(14, 14, 14, 14)}, parent)
{
    const Theme &t = currentTheme();
    auto *box = new QWidget(this);
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    if (args.icon) {
        auto *icon = new QLabel(box);
        icon->setAlignment(Qt::AlignCenter);
        const int side = t.px(34);
        icon->setFixedSize(side, side);
        ui::themed(icon, [icon, g = *args.icon, color = args.color] {
            const QColor accent = color.value_or(currentTheme().colors.primary);
            icon->setPixmap(icons::pixmap(g, currentTheme().px(20), accent, icon->devicePixelRatioF()));
            QColor tint = accent;
            tint.setAlphaF(0.12f);
            // HexArgb keeps the alpha in the colour's name; the plain form would drop it and paint
            // the square in the solid accent.
            icon->setStyleSheet(u"background-color: %1; border-radius: 10px;"_s.arg(tint.name(QColor::HexArgb)));
        });
        col->addWidget(icon, 0, Qt::AlignLeading);
    }
    auto *label = new QLabel(box);
    label->setObjectName(u"statLabel"_s);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setText(args.label);
    ui::setTextRole(label, textRole::bodySmall);
    ui::setMuted(label);
    col->addWidget(label);
    auto *value = new FitLabel(valueText(args.value, args.money), t.px(24), box);
    value->setObjectName(u"statValue"_s);
    ui::alignToLayout(value);
    col->addWidget(value);
    setChild(box);
    // The label is cut with an ellipsis on one line.
    label->setToolTip(args.label);
    label->setText(args.label);
    label->setWordWrap(false);
}

QString StatTile::valueText(double value, bool money)
{
    // The parameter hides the function of the same name, so the call needs its leading colons.
    if (money)
        return ::money(value) + u" "_s + QString(QChar(0x20C1));
    // Whole values lose their decimals: 12.0 gives 12, while 12.5 gives 12.50.
    if (value == std::trunc(value))
        return QString::number(qint64(value));
    return QString::number(value, 'f', 2);
}

QString StatTile::value() const
{
    // The constructor makes this label in every case, so the lookup has a result as long as the
    // name stays the same in both places.
    return findChild<QLabel *>(u"statValue"_s)->text();
}

} // namespace ui
