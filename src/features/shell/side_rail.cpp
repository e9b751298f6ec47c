/*
 * Paints the vertical bar of sections and reports presses on it. The caller hands
 * SideRail::setState a full snapshot; the rail rebuilds its header or its items where the snapshot
 * differs from the last one, then gives each RailItem its selected, extended and badge values. A
 * press changes no selection here: it leaves as openRequested or lockRequested, and the highlight
 * moves once a later setState names another current section. Scrolling to that section and placing
 * the cues wait in a queued call, because they need the positions and scroll range that layout
 * produces.
 */
#include "features/shell/side_rail.h"

#include "ui/theme.h"
#include "features/shell/sections.h"
#include "ui/tarvo_logo.h"
#include "ui/text.h"
#include "ui/laid_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QLinearGradient>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace shell {
namespace {

// The count in a small red disc at the corner of an icon.
void drawBadge(QPainter &p, QPointF centre, int count)
{
    // A count of 0 or less draws nothing, so callers pass their count unchecked.
    if (count <= 0)
        return;
    const QString text = count > 99 ? u"99+"_s : QString::number(count);
    QFont f = p.font();
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    // Sixteen is the height and the least width, so with a radius of 8 a text up to 8 pixels wide
    // sits in a circle. A wider one, such as 99+ for a count of 120, stretches it into a pill.
    const qreal w = std::max<qreal>(16, QFontMetricsF(f).horizontalAdvance(text) + 8);
    const QRectF r(centre.x() - w / 2, centre.y() - 8, w, 16);
    p.setPen(Qt::NoPen);
    p.setBrush(tone::red);
    p.drawRoundedRect(r, 8, 8);
    p.setPen(Qt::white);
    ui::drawText(&p, r, Qt::AlignCenter, text);
}

// The lock tile at the foot of the rail.
class LockTile : public QAbstractButton {
public:
    explicit LockTile(QWidget *parent) : QAbstractButton(parent) { setCursor(Qt::PointingHandCursor); }
    QSize sizeHint() const override { return {80, 52}; }
    bool extended = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse())
            p.fillRect(rect(), QColor(255, 255, 255, 18));
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // Compact, the icon is centred. Extended, it keeps 18 pixels from the leading edge: in a
        // tile 212 wide that is x 18 left to right, or 212 - 22 - 18 = 172 right to left.
        const int iconX = !extended ? (width() - 22) / 2 : (rtl ? width() - 22 - 18 : 18);
        p.drawPixmap(iconX, (height() - 22) / 2, icons::pixmap(icons::lock, 22, QColor(255, 255, 255, 210),
                                                               devicePixelRatioF()));
    }
};

// A band over one end of the list: the rail's colour fading in towards the edge, and a chevron pointing
// to the items beyond it.
class ScrollCue : public QAbstractButton {
public:
    ScrollCue(bool down, QWidget *parent) : QAbstractButton(parent), _down(down)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        // Hidden until _placeCues finds that the list can scroll towards this end.
        hide();
    }
    static constexpr int bandHeight = 30;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QColor solid = currentTheme().colors.rail, clear = solid;
        clear.setAlpha(0);
        // The gradient runs from the inner side of the band to the outer edge, so the upper cue
        // swaps its ends. In a band 30 high the colour is full after 16.5 pixels.
        QLinearGradient fade(0, _down ? 0 : height(), 0, _down ? height() : 0);
        fade.setColorAt(0, clear);
        fade.setColorAt(0.55, solid);
        fade.setColorAt(1, solid);
        p.fillRect(rect(), fade);
        const int glyph = 22;
        p.drawPixmap((width() - glyph) / 2, _down ? height() - glyph : 0,
                     icons::pixmap(_down ? icons::expandMore : icons::expandLess, glyph, QColor(255, 255, 255, 220),
                                   devicePixelRatioF()));
    }

private:
    bool _down;
};

} // namespace

RailItem::RailItem(const Section &section, QWidget *parent)
    : QAbstractButton(parent), _id(section.id), _title(section.title), _icon(section.icon)
{
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(section.title);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RailItem::setState(bool selected, bool extended, int badge)
{
    // The shell sets every item's state after each sale and upload; an item that stays as it is is neither
    // laid out nor painted again.
    if (selected == _selected && extended == _extended && badge == _badge && _stateSet)
        return;
    // The height in sizeHint depends on extended alone, so a new selection or badge needs a
    // repaint but no new layout. The first call counts as a resize whatever its values.
    const bool resized = extended != _extended || !_stateSet;
    _stateSet = true;
    _selected = selected;
    _extended = extended;
    _badge = badge;
    setToolTip(extended ? QString() : _title);
    if (resized)
        updateGeometry();
    update();
}

// Thirteen items of 44 with twelve gaps of 4 take 620 pixels; at the compact height of 50 they
// take 698.
QSize RailItem::sizeHint() const
{
    // Extended, all thirteen sections fit under the header and above the lock tile in the default window
    // (820 high), so none sits under the scroll cue there.
    return {40, _extended ? 44 : 50};
}

void RailItem::enterEvent(QEnterEvent *e)
{
    _hover = true;
    update();
    QAbstractButton::enterEvent(e);
}

void RailItem::leaveEvent(QEvent *e)
{
    _hover = false;
    update();
    QAbstractButton::leaveEvent(e);
}

void RailItem::paintEvent(QPaintEvent *)
{
    const Theme &t = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    // Selection wins over hover, so a selected item looks the same under the mouse.
    if (_selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(t.colors.primary);
        p.drawRoundedRect(box, 14, 14);
    } else if (_hover) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 20));
        p.drawRoundedRect(box, 14, 14);
    }
    const QColor ink = _selected ? t.colors.onPrimary : QColor(255, 255, 255, 150);
    const int iconSize = 24;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QPointF iconAt;
    if (_extended)
        iconAt = QPointF(rtl ? width() - 16 - iconSize : 16, (height() - iconSize) / 2.0);
    else
        iconAt = QPointF((width() - iconSize) / 2.0, (height() - iconSize) / 2.0);
    p.drawPixmap(iconAt, icons::pixmap(_icon, iconSize, ink, devicePixelRatioF()));
    if (_extended) {
        QFont f = font();
        f.setPixelSize(t.px(14));
        f.setBold(_selected);
        p.setFont(f);
        p.setPen(_selected ? t.colors.onPrimary : QColor(255, 255, 255, 215));
        // The title keeps 12 pixels from the icon and 12 from the far edge. An item 212 wide gives
        // it 148 either way: x 12 to 160 beside an icon at 172, or x 52 to 200.
        const QRectF text = rtl ? QRectF(12, 0, width() - 16 - iconSize - 12 - 12, height())
                                : QRectF(16 + iconSize + 12, 0, width() - 16 - iconSize - 24, height());
        // The side is already chosen by direction, so AlignAbsolute stops Qt from mirroring it a
        // second time.
        ui::drawElidedText(&p, text, Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, _title);
    }
    // Comes last because drawBadge leaves its own font, pen and brush on the painter, and so that
    // the disc lies over the icon.
    drawBadge(p, iconAt + QPointF(rtl ? 2 : iconSize - 2, 2), _badge);
}

SideRail::SideRail(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"sideRail"_s);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(12, 16, 12, 10);
    col->setSpacing(6);
    _header = new QVBoxLayout;
    _header->setSpacing(8);
    col->addLayout(_header);
    col->addSpacing(8);

    auto *scroll = new QScrollArea(this);
    _scroll = scroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No scroll bar on the rail: the wheel scrolls it, and the cues show that more items lie beyond an end.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *listHost = new QWidget;
    listHost->setProperty("transparent", true);
    _list = new QVBoxLayout(listHost);
    _list->setContentsMargins(0, 0, 0, 0);
    _list->setSpacing(4);
    // The stretch stays last; items are inserted before it and gather at the top.
    _list->addStretch(1);
    scroll->setWidget(listHost);
    col->addWidget(scroll, 1);
    // The cues are children of the scroll area, not of the list, so they stay put while the items
    // move beneath them.
    _cueUp = new ScrollCue(false, scroll);
    _cueUp->setObjectName(u"railCueUp"_s);
    _cueDown = new ScrollCue(true, scroll);
    _cueDown->setObjectName(u"railCueDown"_s);
    QScrollBar *bar = scroll->verticalScrollBar();
    // A press moves one page and the scroll bar clamps the value at its ends; valueChanged then
    // brings _placeCues up to date.
    connect(_cueUp, &QAbstractButton::clicked, this, [bar] { bar->setValue(bar->value() - bar->pageStep()); });
    connect(_cueDown, &QAbstractButton::clicked, this, [bar] { bar->setValue(bar->value() + bar->pageStep()); });
    connect(bar, &QScrollBar::valueChanged, this, &SideRail::_placeCues);
    connect(bar, &QScrollBar::rangeChanged, this, &SideRail::_placeCues);

    auto *line = new QFrame(this);
    line->setFixedHeight(1);
    line->setStyleSheet(u"background-color: rgba(255, 255, 255, 36);"_s);
    col->addWidget(line);

    _lock = new LockTile(this);
    _lock->setObjectName(u"railLock"_s);
    auto *lockRow = new QVBoxLayout(_lock);
    // Clears the icon that LockTile paints: 18 to its edge, 22 wide, 12 of gap. Both sides get the
    // 52, so it holds in either layout direction.
    lockRow->setContentsMargins(18 + 22 + 12, 6, 18 + 22 + 12, 6);
    lockRow->setSpacing(0);
    _lockTitle = new QLabel(_lock);
    _lockTitle->setStyleSheet(u"color: white; font-weight: 700; background: transparent;"_s);
    _lockSubtitle = new QLabel(u"اضغط للقفل"_s, _lock);
    _lockSubtitle->setStyleSheet(u"color: rgba(255, 255, 255, 160); font-size: 11px; background: transparent;"_s);
    for (QLabel *l : {_lockTitle, _lockSubtitle}) {
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        lockRow->addWidget(l);
    }
    col->addWidget(_lock);
    connect(_lock, &QAbstractButton::clicked, this, &SideRail::lockRequested);
}

void SideRail::_rebuildHeader(bool extended)
{
    while (QLayoutItem *item = _header->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    // The old label may just have been scheduled for deletion; setState tests this pointer before
    // it writes the account name.
    _account = nullptr;
    if (extended) {
        _header->addWidget(new ui::TarvoLogo({.size = 34, .onDark = true, .withName = true}, this), 0, Qt::AlignLeading);
        _account = new QLabel(this);
        _account->setObjectName(u"railAccount"_s);
        _account->setStyleSheet(u"color: white; font-weight: 700; font-size: 12px; background: transparent;"_s);
        _header->addWidget(_account);
    } else {
        _header->addWidget(new ui::TarvoLogo({.size = 38}, this), 0, Qt::AlignHCenter);
    }
}

RailItem *SideRail::item(const QString &id) const
{
    for (RailItem *i : _items)
        if (i->id() == id)
            return i;
    return nullptr;
}

void SideRail::setState(const State &s)
{
    // _extended starts as false, so without _headerBuilt a first compact state would leave the
    // header empty.
    if (!_headerBuilt || s.extended != _extended)
        _rebuildHeader(s.extended);
    _headerBuilt = true;
    _extended = s.extended;
    setFixedWidth(s.extended ? extendedWidth : compactWidth);
    layout()->setContentsMargins(s.extended ? 12 : 8, 16, s.extended ? 12 : 8, 10);
    if (_account)
        _account->setText(_account->fontMetrics().elidedText(s.accountName, Qt::ElideRight, extendedWidth - 24));

    QStringList ids;
    for (const Section *sec : s.sections)
        ids << sec->id;
    // Compared by id and order: while both stay the same, the widgets are kept and only take a new
    // state below.
    if (ids != _ids) {
        // Deletion is deferred because this can run inside the clicked signal of one of these very
        // items, by way of openRequested.
        for (RailItem *i : _items)
            i->deleteLater();
        _items.clear();
        int at = 0;
        for (const Section *sec : s.sections) {
            auto *item = new RailItem(*sec, this);
            connect(item, &QAbstractButton::clicked, this, [this, id = sec->id] { emit openRequested(id); });
            _list->insertWidget(at++, item);
            _items << item;
        }
        _ids = ids;
    }
    for (RailItem *i : _items) {
        const int badge = i->id() == u"alerts"_s ? s.alertsBadge
                          : i->id() == u"orders"_s ? s.ordersBadge
                                                                : 0;
        i->setState(i->id() == s.current, s.extended, badge);
    }
    _lockTitle->setText(s.operatorName);
    _lockTitle->setVisible(s.extended);
    _lockSubtitle->setVisible(s.extended);
    _lock->setToolTip(s.extended ? QString() : u"قفل"_s);
    // The constructor makes _lock a LockTile, so the cast holds; the header can name only the base
    // class, as the type is local to this source file. The tile is painted by hand, hence the
    // explicit update.
    if (auto *lock = static_cast<LockTile *>(_lock); lock->extended != s.extended) {
        lock->extended = s.extended;
        _lock->update();
    }
    // Once laid out: the current section in view, and the cues for what lies beyond the list's ends.
    QMetaObject::invokeMethod(
        this,
        [this, current = s.current] {
            // Looked up by id when the call runs, so an item replaced in the meantime is not
            // touched. An id that is not on the rail skips the scrolling.
            if (RailItem *i = item(current))
                _scroll->ensureWidgetVisible(i, 0, 0);
            _placeCues();
        },
        Qt::QueuedConnection);
}

void SideRail::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), currentTheme().colors.rail);
}

void SideRail::_placeCues()
{
    const QRect area = _scroll->rect();
    const QScrollBar *bar = _scroll->verticalScrollBar();
    // At most a third of the area each, so the two bands leave the middle free: at a height of 60
    // they take 20, not 30.
    const int h = std::min(ScrollCue::bandHeight, area.height() / 3);
    _cueUp->setGeometry(area.left(), area.top(), area.width(), h);
    // QRect::bottom() is the last row inside the area, hence the 1: with a height of 600 the band
    // starts at 599 + 1 - 30 = 570.
    _cueDown->setGeometry(area.left(), area.bottom() + 1 - h, area.width(), h);
    // A list that fits has equal minimum and maximum, so neither cue shows.
    _cueUp->setVisible(bar->value() > bar->minimum());
    _cueDown->setVisible(bar->value() < bar->maximum());
    _cueUp->raise();
    _cueDown->raise();
}

} // namespace shell
