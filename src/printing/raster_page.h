#pragma once
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <QTextLayout>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// A text style of a printed document: size in units of an 80 mm page (scaled by the page), CSS weight.
struct TextStyle {
    double size;
    int weight;
    QColor color = Qt::black;

    TextStyle grey() const { return {size, weight, QColor::fromRgba(0xFF333333)}; }
    TextStyle white() const { return {size, weight, Qt::white}; }
};

// The constants in which the three printed documents differ.
struct PageStyle {
    double fillHeight;       // rows painted white before anything else; the rest stays transparent
    bool riyalFallback;      // whether the riyal-sign face backs up "Cairo"
    double lineHeight;       // line box = size × this, whatever the face's own spacing
    double rowGap;           // pen step after a row, in units
    bool rowValueCentred;    // receipt: value centred on the label; shift report: both at the pen
    double endSpaceMargins;  // space after the last block, in margins
    // `line` rule: space above, stroke, space below (units).
    double lineAbove = 0, lineStroke = 0, lineBelow = 0;

    static PageStyle receipt();
    static PageStyle kitchen();
    static PageStyle shiftReport();
};

// One laid-out paragraph: its content width and height in dots.
struct Paragraph {
    std::shared_ptr<QTextLayout> layout;
    double width = 0;
    double height = 0;
    double boxLeft = 0; // left edge of the content inside the layout's line width
};

// The drawing frame of a printed document, 384 or 576 dots wide. Drawing is recorded and only painted
// at finish(), into an image exactly as high as the content.
class RasterPage {
public:
    RasterPage(int widthPx, PageStyle style);

    // The printing faces ("Cairo" 400/700/900 and the riyal sign), registered once per process.
    static void registerFonts();
    static QString riyalFamily();

    const int pageWidth;       // dots
    const double scale;        // pageWidth / 576
    const double margin;       // 14 · scale
    const double contentWidth; // between the margins
    double pen;

    // Lays out text with the document's face, style and line height, wrapping at maxWidth (dots).
    Paragraph layout(const QString &text, const TextStyle &style, double maxWidth,
                     Qt::Alignment align = Qt::AlignRight,
                     Qt::LayoutDirection dir = Qt::RightToLeft) const;
    // Paints a paragraph with its content's left edge at x and its top at y.
    void paint(const Paragraph &p, double x, double y, const QColor &color);

    // The shared drawing steps.
    void center(const QString &text, const TextStyle &style, double gap = 2);
    void row(const QString &label, const QString &value, const TextStyle &labelStyle = {21, 400},
             const TextStyle &valueStyle = {21, 700}, std::optional<double> gap = std::nullopt);
    // Right-aligned, right to left, right edge on the right margin, at the pen; the pen does not move.
    Paragraph rightParagraph(const QString &text, const TextStyle &style, double maxWidth);
    void cell(const QString &text, const TextStyle &style, double x, double width, Qt::Alignment align,
              Qt::LayoutDirection dir = Qt::RightToLeft);
    void solid(double gap = 6, double stroke = 2.4);
    void dashed(double gap = 8);
    void line();

    void fillRoundedRect(const QRectF &r, double radius, const QColor &color);
    void strokeRoundedRect(const QRectF &r, double radius, double stroke, const QColor &color);
    void strokeLine(const QPointF &a, const QPointF &b, double stroke, const QColor &color);
    // Scaled smoothly, or pixel for pixel (`smooth` false: hard edges, as a code's modules want).
    void drawImage(const QRectF &target, QImage image, bool smooth = true);

    // Adds the end space, then paints every recorded step into a W × ceil(pen) image.
    QImage finish();

private:
    QFont _font(const TextStyle &style) const;
    void _record(std::function<void(QPainter &)> op) { _ops.push_back(std::move(op)); }

    PageStyle _style;
    std::vector<std::function<void(QPainter &)>> _ops;
};
