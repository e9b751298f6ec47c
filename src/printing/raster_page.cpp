/*
 * Lays out text and records drawing steps, then paints them all at once, because the image height
 * is known only when the last block is placed. Measuring happens at once in layout(), while
 * painting is a list of closures that finish() replays in the order recorded, so later steps cover
 * earlier ones. The public `pen` carries the vertical position from block to block. The blocks
 * center(), row(), solid(), dashed() and line() advance it; cell(), rightParagraph() and the plain
 * shapes leave that to the caller.
 */
#include "printing/raster_page.h"

#include "printing/fonts.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QTextLine>
#include <QTextOption>
#include <algorithm>
#include <cmath>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// 72 dpi, so a font's point size is its size in dots, fractions included (QFont takes only whole
// pixel sizes). 2835 dots a metre rounds to exactly 72 dpi.
constexpr int dotsPerMeter72 = 2835;

// Text is measured against this one-dot image, which has the same resolution finish() gives the
// page; with another resolution the measured widths would not match the painted ones. The static
// is initialised once even when worker threads arrive together, and is only read afterwards.
const QPaintDevice &measureDevice()
{
    static const QImage device = [] {
        QImage img(1, 1, QImage::Format_ARGB32_Premultiplied);
        img.setDotsPerMeterX(dotsPerMeter72);
        img.setDotsPerMeterY(dotsPerMeter72);
        return img;
    }();
    return device;
}

} // namespace

void RasterPage::registerFonts()
{
    // One registration for screens and printed pages alike; pages may be drawn on worker threads, so
    // nothing here is written after the registration.
    fonts::registerAppFonts();
}

QString RasterPage::riyalFamily()
{
    return fonts::riyalFamily();
}

// The values are positional, in the order of PageStyle's fields, so a field inserted there shifts
// all three styles. The three fields of the `line` rule are left at 0 here.
PageStyle PageStyle::receipt()
{
    return {30000, true, 1.35, 1, true, 2};
}

PageStyle PageStyle::kitchen()
{
    return {20000, false, 1.3, 1, true, 4, 6, 3, 8};
}

PageStyle PageStyle::shiftReport()
{
    return {20000, true, 1.35, 1, false, 3, 5, 2, 5};
}

// Each member is computed from the ones before it, and C++ initialises them in the order of their
// declaration in the class, so that order must stay. For 384 dots: scale 0.667, margin 9.33,
// contentWidth 365.33. The pen starts one margin down.
RasterPage::RasterPage(int widthPx, PageStyle style)
    : pageWidth(widthPx), scale(widthPx / 576.0), margin(14 * scale), contentWidth(pageWidth - 2 * margin), pen(margin),
      _style(style)
{
    registerFonts();
}

QFont RasterPage::_font(const TextStyle &style) const
{
    QFont font;
    QStringList families{u"Cairo"_s};
    if (_style.riyalFallback && !fonts::riyalFamily().isEmpty())
        families << fonts::riyalFamily();
    font.setFamilies(families);
    // Sizes are in units of the 576-dot page: 21 gives 21 dots there and 14 dots on a 384-dot
    // page.
    font.setPointSizeF(style.size * scale);
    font.setWeight(QFont::Weight(style.weight));
    // Unhinted outlines scale linearly, so 58 mm paper is the 80 mm layout shrunk, not re-fitted.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    return font;
}

Paragraph RasterPage::layout(const QString &text, const TextStyle &style, double maxWidth, Qt::Alignment align,
                             Qt::LayoutDirection dir) const
{
    const QFont font = _font(style);
    QString body = text;
    // QTextLayout breaks a line at the Unicode line separator, not at a newline character.
    body.replace(QLatin1Char('\n'), QChar::LineSeparator);

    Paragraph p;
    p.layout = std::make_shared<QTextLayout>(body, font, &measureDevice());
    QTextOption option;
    option.setTextDirection(dir);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Every line starts at the physical left, even in right-to-left text; without AlignAbsolute,
    // Qt would mirror "left" for that direction. The wanted alignment is applied by hand below,
    // once the widest line is known.
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    p.layout->setTextOption(option);
    p.layout->setCacheEnabled(true);

    std::vector<QTextLine> lines;
    p.layout->beginLayout();
    // The width must be set before the next createLine(), since it decides how much text this line
    // takes and where the next one begins.
    for (QTextLine line = p.layout->createLine(); line.isValid(); line = p.layout->createLine()) {
        line.setLineWidth(maxWidth);
        lines.push_back(line);
    }
    p.layout->endLayout();

    // The paragraph is as wide as its widest line, not as maxWidth, so callers can centre it or
    // set it against the right margin by p.width alone.
    double widest = 0;
    for (const QTextLine &line : lines)
        widest = std::max(widest, line.naturalTextWidth());
    p.width = std::min(widest, maxWidth);

    // Fixed line boxes of size × factor; the baseline shares the extra leading in proportion to the
    // face's ascent and descent.
    const QFontMetricsF fm(font, &measureDevice());
    const double lineBox = style.size * scale * _style.lineHeight;
    // Example: size 20 at scale 1 and factor 1.35 gives a 27-dot box; a face with ascent 24 and
    // descent 12 then has its baseline at 24 × 27 / 36 = 18 dots below the top of the box.
    const double baseline = fm.ascent() * lineBox / (fm.ascent() + fm.descent());
    const Qt::Alignment h = align & Qt::AlignHorizontal_Mask;
    for (size_t i = 0; i < lines.size(); ++i) {
        QTextLine &line = lines[i];
        const double free = p.width - line.naturalTextWidth();
        double x = 0;
        if (h & Qt::AlignRight)
            x = free;
        else if (h & Qt::AlignHCenter)
            x = free / 2;
        // setPosition() takes the line's top, so its own ascent is subtracted to land on the
        // common baseline. A fallback face that makes one line taller therefore does not change
        // the line spacing.
        line.setPosition(QPointF(x, double(i) * lineBox + baseline - line.ascent()));
    }
    p.height = double(lines.size()) * lineBox;
    return p;
}

void RasterPage::paint(const Paragraph &p, double x, double y, const QColor &color)
{
    // The closure shares ownership of the layout, which must live until finish() even if the
    // caller's Paragraph is gone, and holds the position by value, so later pen moves do not shift
    // it.
    _record([layout = p.layout, x, y, color](QPainter &painter) {
        painter.setPen(color);
        layout->draw(&painter, QPointF(x, y));
    });
}

void RasterPage::center(const QString &text, const TextStyle &style, double gap)
{
    const Paragraph p = layout(text, style, contentWidth, Qt::AlignHCenter);
    paint(p, margin + (contentWidth - p.width) / 2, pen, style.color);
    pen += p.height + gap * scale;
}

// Label at the right margin, value at the left margin and laid out left to right. The pen moves by
// the taller of the two, so a wrapped label pushes the next row down.
void RasterPage::row(const QString &label, const QString &value, const TextStyle &labelStyle,
                     const TextStyle &valueStyle, std::optional<double> gap)
{
    const Paragraph l = layout(label, labelStyle, 0.62 * contentWidth, Qt::AlignRight);
    const Paragraph v = layout(value, valueStyle, 0.45 * contentWidth, Qt::AlignLeft, Qt::LeftToRight);
    paint(l, margin + contentWidth - l.width, pen, labelStyle.color);
    // A label 56 dots high beside a value of 28 puts the value 14 dots below the pen.
    const double vy = _style.rowValueCentred ? pen + (l.height - v.height) / 2 : pen;
    paint(v, margin, vy, valueStyle.color);
    pen += std::max(l.height, v.height) + gap.value_or(_style.rowGap) * scale;
}

Paragraph RasterPage::rightParagraph(const QString &text, const TextStyle &style, double maxWidth)
{
    const Paragraph p = layout(text, style, maxWidth, Qt::AlignRight);
    paint(p, margin + contentWidth - p.width, pen, style.color);
    return p;
}

// Places text in a column from x to x + width with its top at the pen. The pen stays, so the cells
// of one table line share their top.
void RasterPage::cell(const QString &text, const TextStyle &style, double x, double width, Qt::Alignment align,
                      Qt::LayoutDirection dir)
{
    const Paragraph p = layout(text, style, width, align, dir);
    double px = x;
    if (align & Qt::AlignHCenter)
        px = x + (width - p.width) / 2;
    else if (align & Qt::AlignRight)
        px = x + width - p.width;
    paint(p, px, pen, style.color);
}

void RasterPage::strokeLine(const QPointF &a, const QPointF &b, double stroke, const QColor &color)
{
    _record([a, b, stroke, color](QPainter &painter) {
        painter.setPen(QPen(color, stroke, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(a, b);
    });
}

void RasterPage::solid(double gap, double stroke)
{
    // The rule is centred in its gap and its thickness adds no height: gap 6 with stroke 2.4
    // leaves 1.8 units clear on each side.
    pen += gap * scale / 2;
    strokeLine({margin, pen}, {margin + contentWidth, pen}, stroke * scale, Qt::black);
    pen += gap * scale / 2;
}

void RasterPage::dashed(double gap)
{
    pen += gap * scale / 2;
    // Copied into a local because the closure runs in finish(); a lambda using `pen` itself would
    // read the position at the page's end.
    const double y = pen;
    const double stroke = 1.4 * scale;
    const double left = margin, right = margin + contentWidth, step = 10 * scale, dash = 5 * scale;
    _record([=](QPainter &painter) {
        painter.setPen(QPen(Qt::black, stroke, Qt::SolidLine, Qt::FlatCap));
        // Positions come from the index, so no rounding error builds up. On 576 dots the dashes
        // start at 14, 24 and so on to 554; 564 is past the right edge at 562.
        for (int i = 0;; ++i) {
            const double x = left + i * step;
            if (x >= right)
                break;
            painter.drawLine(QPointF(x, y), QPointF(x + dash, y));
        }
    });
    pen += gap * scale / 2;
}

void RasterPage::line()
{
    pen += _style.lineAbove * scale;
    strokeLine({margin, pen}, {margin + contentWidth, pen}, _style.lineStroke * scale, Qt::black);
    pen += _style.lineBelow * scale;
}

void RasterPage::fillRoundedRect(const QRectF &r, double radius, const QColor &color)
{
    _record([r, radius, color](QPainter &painter) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRoundedRect(r, radius, radius);
        // All steps share one painter, so its state carries over; the brush is cleared lest a
        // later outline be filled.
        painter.setBrush(Qt::NoBrush);
    });
}

void RasterPage::strokeRoundedRect(const QRectF &r, double radius, double stroke, const QColor &color)
{
    _record([r, radius, stroke, color](QPainter &painter) {
        painter.setPen(QPen(color, stroke));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(r, radius, radius);
    });
}

void RasterPage::drawImage(const QRectF &target, QImage image, bool smooth)
{
    _record([target, image = std::move(image), smooth](QPainter &painter) {
        // Set for each image, on or off, because the hint would otherwise stay as the previous
        // image left it.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        painter.drawImage(target, image);
    });
}

QImage RasterPage::finish()
{
    // Rounded up so a fractional last row is kept: a pen at 812.3 gives 813 rows.
    pen += _style.endSpaceMargins * margin;
    const int height = int(std::ceil(pen));
    QImage image(pageWidth, height, QImage::Format_ARGB32_Premultiplied);
    // QImage reports a failed allocation by being null; painting on it would silently draw
    // nothing.
    if (image.isNull() && height > 0)
        throw std::runtime_error("the page bitmap could not be allocated");
    image.setDotsPerMeterX(dotsPerMeter72);
    image.setDotsPerMeterY(dotsPerMeter72);
    // A new QImage's pixels are uninitialised, so they are cleared before anything is drawn.
    image.fill(Qt::transparent);
    if (height > 0) {
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        painter.fillRect(QRectF(0, 0, pageWidth, _style.fillHeight), Qt::white);
        for (const auto &op : _ops)
            op(painter);
    }
    // Frees the layouts and images the steps hold. The page is used up: nothing recorded so far
    // would appear in a second finish().
    _ops.clear();
    return image;
}
