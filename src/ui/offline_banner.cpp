/*
 * Shows the connection state and the number of sales waiting as a coloured strip that hides itself
 * when there is nothing to say. The constructor builds the row and hands its arguments to set,
 * which keeps the last pair of inputs, takes the text from textOf and restyles the labels. An
 * empty text is the one signal for hiding, so textOf decides visibility as well as wording.
 */
#include "ui/offline_banner.h"

#include "ui/theme.h"
#include "ui/icons.h"

#include <QHBoxLayout>
#include <QLabel>

using namespace Qt::StringLiterals;

namespace ui {

OfflineBanner::OfflineBanner(Args args, QWidget *parent) : QWidget(parent)
{
    // The style sheet built in set selects the banner by this name, and a QWidget subclass like
    // this one paints a sheet's background only with the attribute below.
    setObjectName(u"offlineBanner"_s);
    setAttribute(Qt::WA_StyledBackground);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(8);
    _icon = new QLabel(this);
    _text = new QLabel(this);
    _text->setWordWrap(true);
    row->addWidget(_icon);
    row->addWidget(_text, 1);
    set(args.online, args.pending);
}

QString OfflineBanner::textOf(bool online, int pending)
{
    if (!online) {
        QString s = u"بدون إنترنت — البيع شغال والفواتير تنحفظ بالجهاز"_s;
        if (pending >= 1)
            s += u" ("_s + QString::number(pending) + u" بانتظار الرفع)"_s;
        return s;
    }
    if (pending >= 1)
        return u"جاري رفع "_s + QString::number(pending) + u" فاتورة للسيرفر والهيئة…"_s;
    return {};
}

void OfflineBanner::set(bool online, int pending)
{
    // _pending starts at -1, so the constructor's call gets past this check even with the defaults
    // (true, 0) and hides the strip.
    if (online == _online && pending == _pending)
        return;
    _online = online;
    _pending = pending;
    const QString text = textOf(online, pending);
    if (text.isEmpty()) {
        hide();
        return;
    }
    const Theme &t = currentTheme();
    const QColor accent = online ? tone::green : tone::amber;
    const QColor ink = online ? QColor(0x1E, 0x5E, 0x3A) : QColor(0x7A, 0x4A, 0x06);
    const QColor fill = online ? QColor(0xE3, 0xF3, 0xE9) : QColor(0xFD, 0xF0, 0xDC);
    const QString sheet = u"#offlineBanner { background-color: %1; } #offlineBanner QLabel { color: %2; "
                          "font-size: %3px; font-weight: 700; background: transparent; }"_s
                              .arg(fill.name(), ink.name())
                              .arg(t.px(12));
    // Each only when it changes: a sheet set again polishes the banner again, and the count changes with
    // every sale.
    if (styleSheet() != sheet)
        setStyleSheet(sheet);
    const QPixmap mark = icons::pixmap(online ? icons::cloudUpload : icons::cloudOff, t.px(18), accent, devicePixelRatioF());
    if (_icon->pixmap().cacheKey() != mark.cacheKey())
        _icon->setPixmap(mark);
    // The text before the banner shows, so the page is laid out once, with it.
    _text->setText(text);
    show();
}

QString OfflineBanner::text() const
{
    return textOf(_online, _pending);
}

} // namespace ui
