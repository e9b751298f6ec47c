/*
 * Paints the cart's item count and total on one wide button and hides it while the cart is empty.
 * It keeps no copy of the figures: PosState::changed only sets the visibility and asks for a
 * repaint, and paintEvent reads the count and total from the state each time. The PosState is held
 * by reference and must outlive the button.
 */
#include "features/pos/cart_bar.h"

#include "core/format.h"
#include "ui/theme.h"
#include "features/pos/pos_state.h"
#include "ui/icons.h"
#include "ui/laid_text.h"

#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

CartBar::CartBar(PosState &state, QWidget *parent) : QAbstractButton(parent), _state(state)
{
    setObjectName(u"cartBarButton"_s);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(56);
    setText(u"السلة والدفع"_s);
    connect(&_state, &PosState::changed, this, [this] {
        setVisible(!_state.cart().isEmpty());
        update();
    });
    // The signal reports only later changes, so the starting visibility is set here.
    setVisible(!_state.cart().isEmpty());
}

int CartBar::items() const
{
    int n = 0;
    for (const CartLine &l : _state.cart())
        n += l.qty;
    return n;
}

QString CartBar::totalText() const
{
    return money(_state.totals().total, true);
}

QSize CartBar::sizeHint() const
{
    return {360, 56};
}

void CartBar::paintEvent(QPaintEvent *)
{
    const ThemeColors &c = currentTheme().colors;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath bg;
    bg.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    p.fillPath(bg, c.primary);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int h = height();
    const QRect icon(rtl ? width() - 16 - 26 : 16, (h - 26) / 2, 26, 26);
    p.drawPixmap(icon, icons::pixmap(icons::cart, 26, c.onPrimary, devicePixelRatioF()));
    // The badge at the icon's top corner.
    const QString count = QString::number(items());
    QFont small = font();
    small.setBold(true);
    small.setPixelSize(11);
    // The pill grows with the number but never gets narrower than its height of 18: a count 7
    // pixels wide would give 15 and is raised to 18, a round badge, while one 20 pixels wide gives
    // 28.
    const int bw = std::max(18, QFontMetrics(small).horizontalAdvance(count) + 8);
    // Sticks out 6 pixels above the icon and 6 beyond its outer side, the left one in right to
    // left.
    const QRect badge(rtl ? icon.left() - 6 : icon.right() - bw + 6, icon.top() - 6, bw, 18);
    QPainterPath pill;
    pill.addRoundedRect(badge, 9, 9);
    p.fillPath(pill, tone::red);
    p.setFont(small);
    p.setPen(Qt::white);
    ui::drawText(&p, badge, Qt::AlignCenter, count);

    QFont bold = font();
    bold.setBold(true);
    p.setFont(bold);
    p.setPen(c.onPrimary);
    // Each side leaves 56 pixels: the margin of 16, the icon of 26 and a gap of 14. With equal
    // sides the same rectangle serves both directions and both texts.
    const QRect label = rect().adjusted(16 + 40, 0, -16 - 40, 0);
    // Sides as seen (the painter would mirror a relative side again): the label by the icon, the total at the end.
    ui::drawText(&p, label, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft), text());
    ui::drawText(&p, label, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignLeft : Qt::AlignRight), ltr(totalText()));
}
