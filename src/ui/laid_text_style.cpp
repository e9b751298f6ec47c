#include "ui/laid_text_style.h"

#include "ui/laid_text.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>

namespace ui {

void LaidTextStyle::drawItemText(QPainter *painter, const QRect &rect, int flags, const QPalette &palette, bool enabled,
                                 const QString &text, QPalette::ColorRole textRole) const
{
    // A disabled text is drawn as the platform's style draws it (etched, dithered or in its own colours).
    if (!enabled || text.isEmpty()) {
        QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, textRole);
        return;
    }
    const QPen saved = painter->pen();
    if (textRole != QPalette::NoRole)
        painter->setPen(QPen(palette.brush(textRole), saved.widthF()));
    drawText(painter, rect, flags, text);
    painter->setPen(saved);
}

void useLaidTextStyle()
{
    static QPointer<LaidTextStyle> installed;
    if (installed)
        return;
    // The application owns its style and deletes it as it goes.
    installed = new LaidTextStyle;
    QApplication::setStyle(installed);
}

} // namespace ui
