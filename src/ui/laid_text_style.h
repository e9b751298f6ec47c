#pragma once
// The application's style: the platform's own, with the texts of labels and buttons drawn from kept layouts
// (ui::drawText), so a repaint of the window does not shape them all again.
#include <QProxyStyle>

namespace ui {

class LaidTextStyle : public QProxyStyle {
    Q_OBJECT
public:
    void drawItemText(QPainter *painter, const QRect &rect, int flags, const QPalette &palette, bool enabled,
                      const QString &text, QPalette::ColorRole textRole = QPalette::NoRole) const override;
};

// Makes it the application's style, once: a style sheet set later wraps it.
void useLaidTextStyle();

} // namespace ui
