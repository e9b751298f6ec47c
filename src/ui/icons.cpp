#include "ui/icons.h"

#include "printing/fonts.h"

#include <QGlyphRun>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPixmapCache>
#include <QRawFont>

using namespace Qt::StringLiterals;

namespace icons {

namespace {

QString text(Glyph g)
{
    return QString(QChar(char16_t(g)));
}

// The glyph face at a pixel size, read once from its bytes: a glyph is one character of the face's own, so
// it is drawn by its index without the font database's lookup of the family or the shaping of text, which
// were most of the first page's first icons. Pixmaps are painted on the screens' thread only.
const QRawFont &glyphFace(int pixelSize)
{
    // Kept to the end of the process and never let go: a face let go after the application object has
    // gone would reach font machinery that went with it.
    static auto *sized = new QHash<int, QRawFont>;
    auto it = sized->find(pixelSize);
    if (it == sized->end()) {
        // Every size shares the face read here.
        static const auto *read = new QRawFont(fonts::faceData(u":/assets/glyphs/MaterialIcons-Regular.ttf"_s), 24);
        QRawFont face = *read;
        face.setPixelSize(pixelSize);
        it = sized->insert(pixelSize, face);
    }
    return *it;
}

} // namespace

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
    const QRawFont &face = glyphFace(size);
    QGlyphRun run;
    run.setRawFont(face);
    run.setGlyphIndexes(face.glyphIndexesForString(text(g)));
    if (!face.isValid() || run.glyphIndexes().size() != 1 || run.glyphIndexes().first() == 0) {
        QPixmapCache::insert(key, pm);
        return pm;
    }
    run.setPositions({QPointF(0, 0)});
    // Centred in the square as one line of text would be: its advance across, its ascent and descent down.
    const qreal advance = face.advancesForGlyphIndexes(run.glyphIndexes()).first().x();
    const QPointF origin((size - advance) / 2.0, (size - face.ascent() - face.descent()) / 2.0 + face.ascent());
    QPainter p(&pm);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(color);
    p.drawGlyphRun(origin, run);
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
