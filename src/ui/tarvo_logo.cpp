#include "ui/tarvo_logo.h"

#include "printing/fonts.h"
#include "ui/laid_text.h"

#include <QFontMetricsF>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QtConcurrent/QtConcurrent>
#include <cmath>

using namespace Qt::StringLiterals;

namespace ui {

namespace {
const QString latinName = u"Tarvo"_s;
const QString arabicName = u"تارفو"_s;

// The mark as decoded once; whichever thread asks first decodes it and a caller meanwhile waits for it.
// Read as a PNG with no guessing: a reader left to guess offers the file to every image plugin installed,
// each loaded for it, before the toolkit's own PNG reader takes it, even when the format is named. Kept
// premultiplied, as pixmaps are drawn: the first page's logo then makes its pixmap of these pixels as they
// are, not of a converted copy.
const QImage &markImage()
{
    static const QImage image = [] {
        QImageReader reader(u":/assets/images/tarvo-mark.png"_s, "PNG");
        reader.setAutoDetectImageFormat(false);
        return reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }();
    return image;
}
} // namespace

QFuture<void> TarvoLogo::startDecodingMark()
{
    return QtConcurrent::run([] { (void)markImage(); });
}

TarvoLogo::TarvoLogo(Args args, QWidget *parent) : QWidget(parent), _args(args)
{
    fonts::registerAppFonts();
    setLayoutDirection(Qt::LeftToRight);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TarvoLogo::setOnDark(bool onDark)
{
    _args.onDark = onDark;
    update();
}

QFont TarvoLogo::_latinFont() const
{
    QFont f(fonts::cairo);
    f.setPixelSize(std::max(1, int(std::lround(_args.size * 0.62))));
    f.setBold(true);
    return f.resolve(font());
}

QFont TarvoLogo::_arabicFont() const
{
    QFont f(fonts::cairo);
    f.setPixelSize(std::max(1, int(std::lround(_args.size * 0.3))));
    f.setBold(true);
    return f.resolve(font());
}

QSize TarvoLogo::sizeHint() const
{
    if (!_sizeHint)
        _sizeHint = _measure();
    return *_sizeHint;
}

QSize TarvoLogo::_measure() const
{
    const double markH = 0.89 * _args.size;
    if (!_args.withName)
        return {int(std::ceil(_args.size)), int(std::ceil(markH))};
    const QFontMetricsF latin(_latinFont());
    const QFontMetricsF arabic(_arabicFont());
    const double nameW = std::max(latin.horizontalAdvance(latinName), arabic.horizontalAdvance(arabicName));
    // Line heights 1.0 and 1.3 of their font sizes.
    const double nameH = _args.size * 0.62 + _args.size * 0.3 * 1.3;
    return {int(std::ceil(_args.size + 0.2 * _args.size + nameW)), int(std::ceil(std::max(markH, nameH)))};
}

void TarvoLogo::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSize hint = sizeHint();
    const double markH = 0.89 * _args.size;
    const double top = (height() - hint.height()) / 2.0;
    if (_mark.isNull())
        _mark = QPixmap::fromImage(markImage());
    p.drawPixmap(QRectF(0, top + (hint.height() - markH) / 2.0, _args.size, markH), _mark, QRectF(_mark.rect()));
    if (!_args.withName)
        return;
    const QColor ink = _args.onDark ? QColor(Qt::white) : QColor(0x22, 0x25, 0x28);
    QColor soft = ink;
    soft.setAlphaF(0.6f);
    const double x = _args.size * 1.2;
    const double latinH = _args.size * 0.62;
    const double arabicH = _args.size * 0.3 * 1.3;
    const double nameTop = top + (hint.height() - latinH - arabicH) / 2.0;
    p.setFont(_latinFont());
    p.setPen(ink);
    ui::drawText(&p, QRectF(x, nameTop, width() - x, latinH), Qt::AlignAbsolute | Qt::AlignLeft | Qt::AlignVCenter, latinName);
    p.setFont(_arabicFont());
    p.setPen(soft);
    ui::drawText(&p, QRectF(x, nameTop + latinH, width() - x, arabicH), Qt::AlignAbsolute | Qt::AlignLeft | Qt::AlignVCenter, arabicName);
}

} // namespace ui
