#include "ui/icons.h"

#include "printing/fonts.h"

#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmapCache>

using namespace Qt::StringLiterals;

namespace icons {

QString family()
{
    fonts::registerAppFonts();
    return u"Material Icons"_s;
}

QString text(Glyph g)
{
    return QString(QChar(char16_t(g)));
}

QPixmap pixmap(Glyph g, int size, const QColor &color, qreal dpr)
{
    if (dpr <= 0)
        dpr = 1.0;
    // Painted controls ask for their glyphs on every paint: each one is drawn once for its size and colour.
    const QString key = u"icon:%1:%2:%3:%4"_s.arg(int(g)).arg(size).arg(color.rgba()).arg(dpr);
    QPixmap pm;
    if (QPixmapCache::find(key, &pm))
        return pm;
    pm = QPixmap(int(size * dpr), int(size * dpr));
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont f(family());
    f.setPixelSize(size);
    f.setStyleStrategy(QFont::NoFontMerging);
    p.setFont(f);
    p.setPen(color);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, text(g));
    p.end();
    QPixmapCache::insert(key, pm);
    return pm;
}

QIcon icon(Glyph g, const QColor &color, int size)
{
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    QIcon i;
    i.addPixmap(pixmap(g, size, color, dpr), QIcon::Normal);
    QColor off = color;
    off.setAlphaF(0.38f);
    i.addPixmap(pixmap(g, size, off, dpr), QIcon::Disabled);
    return i;
}

QLabel *label(Glyph g, int size, const QColor &color, QWidget *parent)
{
    auto *l = new QLabel(parent);
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    l->setPixmap(pixmap(g, size, color, dpr));
    l->setFixedSize(size, size);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

} // namespace icons
