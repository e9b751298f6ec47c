#include "ui/laid_text.h"

#include <QCache>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <QThread>
#include <cmath>

namespace ui {
namespace {

struct Key {
    QString text;
    QFont font;
    int dpi = 0;
    int flags = 0;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    qreal wrapWidth = -1; // none when the text is not wrapped

    bool operator==(const Key &) const = default;
};

size_t qHash(const Key &k, size_t seed = 0)
{
    return qHashMulti(seed, k.text, k.font, k.dpi, k.flags, int(k.direction), k.wrapWidth);
}

// A text laid out as the painter lays it out: its lines, each with the height of the lines down to it.
struct Laid {
    struct Line {
        qreal bottom = 0;
        qreal width = 0;        // without the spaces it ends in
        qreal endSpaces = 0;    // the spaces a wrapped line ends in
    };
    QTextLayout layout;
    std::vector<Line> lines;
};

bool onScreensThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Whether a text draws from a kept layout exactly as the painter draws it: what the painter turns into other
// characters (breaks, tabs, mnemonics), justifies, or measures with a space at an end is left to it.
bool keptLayoutFits(const QPainter *p, int flags, const QString &text)
{
    constexpr int others = Qt::TextWrapAnywhere | Qt::TextJustificationForced | Qt::AlignJustify | Qt::TextExpandTabs |
                           Qt::TextDontPrint;
    if (text.isEmpty() || (flags & others) || text.front().isSpace() || text.back().isSpace())
        return false;
    const QFont &f = p->font();
    if (f.underline() || f.strikeOut() || f.overline())
        return false;
    const bool mnemonics = flags & (Qt::TextShowMnemonic | Qt::TextHideMnemonic);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\r':
        case u'\n':
        case u'\t':
        case 0x9c: // a text of several length variants
        case QChar::LineSeparator:
        case QChar::ParagraphSeparator:
            return false;
        case u'&':
            if (mnemonics)
                return false;
            break;
        default:
            break;
        }
    }
    return onScreensThread();
}

std::unique_ptr<Laid> layOut(const QPainter *p, const QString &text, Qt::LayoutDirection direction, qreal wrapWidth)
{
    auto laid = std::make_unique<Laid>();
    QTextOption option(Qt::AlignLeft);
    option.setTextDirection(direction);
    laid->layout.setText(text);
    laid->layout.setFont(p->font());
    laid->layout.setTextOption(option);
    laid->layout.setCacheEnabled(true);
    const QFontMetricsF fm(p->font());
    const qreal leading = fm.leading();
    qreal height = -leading;
    laid->layout.beginLayout();
    for (QTextLine line = laid->layout.createLine(); line.isValid(); line = laid->layout.createLine()) {
        line.setLineWidth(wrapWidth < 0 ? 0x01000000 : wrapWidth);
        // Each line on a whole pixel, measured by its ascent and descent (not its rounded-up height).
        height = std::ceil(height + leading);
        line.setPosition(QPointF(0, height));
        height += line.ascent() + line.descent();
        Laid::Line l{height, line.naturalTextWidth(), 0};
        // A right-to-left line that wraps is placed against the right edge with the spaces it ends in.
        if (direction == Qt::RightToLeft) {
            const QStringView own = QStringView(text).mid(line.textStart(), line.textLength());
            qsizetype spaces = 0;
            while (spaces < own.size() && own[own.size() - 1 - spaces].isSpace())
                ++spaces;
            if (spaces > 0)
                l.endSpaces = fm.horizontalAdvance(own.right(spaces).toString());
        }
        laid->lines.push_back(l);
    }
    laid->layout.endLayout();
    return laid;
}

QCache<Key, Laid> &kept()
{
    static QCache<Key, Laid> cache(laidTextsKept);
    return cache;
}

// A text cut to a width in a font: the key's flags are unused, its width is the width cut to.
QCache<Key, QString> &cut()
{
    static QCache<Key, QString> cache(laidTextsKept);
    return cache;
}

} // namespace

void drawText(QPainter *p, const QRectF &r, int flags, const QString &text)
{
    if (!keptLayoutFits(p, flags, text)) {
        p->drawText(r, flags, text);
        return;
    }
    if (p->pen().style() == Qt::NoPen)
        return;
    const Qt::LayoutDirection direction = (flags & Qt::TextForceLeftToRight)   ? Qt::LeftToRight
                                          : (flags & Qt::TextForceRightToLeft) ? Qt::RightToLeft
                                                                               : p->layoutDirection();
    const int align = int(QStyle::visualAlignment(direction, Qt::Alignment(flags)));
    const bool wraps = flags & Qt::TextWordWrap;
    const bool clips = !(flags & Qt::TextDontClip);
    Key key{text, p->font(), p->device() ? p->device()->logicalDpiY() : 0, flags, direction,
            wraps ? std::max<qreal>(0, r.width()) : -1};
    Laid *laid = kept().object(key);
    if (!laid) {
        // Kept with a copy of its own: a kept layout holds no caller's text (a former catalogue's names).
        key.text = QString(text.constData(), text.size());
        std::unique_ptr<Laid> made = layOut(p, key.text, direction, key.wrapWidth);
        laid = made.get();
        kept().insert(std::move(key), made.release());
    }

    // The lines the painter would lay out: down to the first that reaches the bottom of a clipping box.
    std::size_t count = 0;
    qreal width = 0;
    for (const Laid::Line &l : laid->lines) {
        width = std::max(width, l.width);
        ++count;
        if (clips && l.bottom >= r.height())
            break;
    }
    const qreal height = count ? laid->lines[count - 1].bottom : 0;
    qreal yoff = 0;
    qreal xoff = 0;
    if (align & Qt::AlignBottom)
        yoff = r.height() - height;
    else if (align & Qt::AlignVCenter)
        yoff = (r.height() - height) / 2;
    if (align & Qt::AlignRight)
        xoff = r.width() - width;
    else if (align & Qt::AlignHCenter)
        xoff = (r.width() - width) / 2;
    const bool clip = clips && !r.contains(QRectF(r.x() + xoff, r.y() + yoff, width, height));
    if (clip) {
        p->save();
        p->setClipRect(r, Qt::IntersectClip);
    }
    for (std::size_t i = 0; i < count; ++i) {
        const QTextLine line = laid->layout.lineAt(int(i));
        const qreal advance = line.horizontalAdvance();
        const qreal x = (align & Qt::AlignRight)     ? r.width() - advance - laid->lines[i].endSpaces
                        : (align & Qt::AlignHCenter) ? (r.width() - advance) / 2
                                                     : 0;
        line.draw(p, QPointF(r.x() + x, r.y() + yoff));
    }
    if (clip)
        p->restore();
}

void drawElidedText(QPainter *p, const QRectF &r, int flags, const QString &text)
{
    const int width = int(r.width());
    if (!onScreensThread()) {
        p->drawText(r, flags, p->fontMetrics().elidedText(text, Qt::ElideRight, width));
        return;
    }
    Key key{text, p->font(), p->device() ? p->device()->logicalDpiY() : 0, 0, Qt::LeftToRight, qreal(width)};
    QString *shown = cut().object(key);
    if (!shown) {
        const QString elided = p->fontMetrics().elidedText(text, Qt::ElideRight, width);
        // Copies of their own, as the layouts keep.
        key.text = QString(text.constData(), text.size());
        shown = new QString(elided.constData(), elided.size());
        cut().insert(std::move(key), shown);
    }
    drawText(p, r, flags, *shown);
}

} // namespace ui
