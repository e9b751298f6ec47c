#include "printing/escpos.h"

#include <QRgb>
#include <algorithm>

namespace {
constexpr int bandRows = 256;

// A pixel is black when it covers more than half the paper and its luminance is under 150. The alpha is
// the same premultiplied or not; a faint pixel must not turn black because its colour is dark, so the
// colour is judged straight. The luminance's integer part is under 150 exactly when its thousandfold is
// under 150,000.
bool isBlack(QRgb px, bool premultiplied)
{
    const int alpha = qAlpha(px);
    if (alpha <= 128)
        return false;
    if (premultiplied && alpha != 255)
        px = qUnpremultiply(px);
    return 299 * qRed(px) + 587 * qGreen(px) + 114 * qBlue(px) < 150000;
}

// The pixels as 32-bit words, read in place in the layouts a page is drawn in: a receipt is half a million
// pixels or more, and a converted copy of it, in memory new to the process each time, took several times as
// long as reading it.
QImage wordsOf(const QImage &image)
{
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return image;
    default:
        return image.convertToFormat(QImage::Format_ARGB32);
    }
}
} // namespace

QByteArray escposFromImage(const QImage &image, bool drawer)
{
    const QImage pixels = wordsOf(image);
    const bool premultiplied = pixels.format() == QImage::Format_ARGB32_Premultiplied;
    const int w = pixels.width();
    const int h = pixels.height();
    const int rowBytes = (w + 7) / 8;

    const int bands = (h + bandRows - 1) / bandRows;
    QByteArray out(2 + (drawer ? 5 : 0) + qsizetype(bands) * 8 + qsizetype(rowBytes) * h + 7, Qt::Uninitialized);
    char *at = out.data();
    auto put = [&at](const char *bytes, int size) { at = std::copy_n(bytes, size, at); };
    put("\x1b\x40", 2);
    if (drawer)
        put("\x1b\x70\x00\x19\xfa", 5);

    for (int r = 0; r < h; r += bandRows) {
        const int n = std::min(bandRows, h - r);
        const char header[8] = {0x1d, 0x76, 0x30, 0x00,
                                char(rowBytes % 256), char((rowBytes / 256) % 256),
                                char(n % 256), char((n / 256) % 256)};
        put(header, 8);
        for (int i = 0; i < n; ++i) {
            const auto *line = reinterpret_cast<const QRgb *>(pixels.constScanLine(r + i));
            for (int x = 0; x < w; x += 8) {
                uchar bits = 0;
                for (int bit = 0; bit < std::min(8, w - x); ++bit)
                    if (isBlack(line[x + bit], premultiplied))
                        bits |= uchar(0x80 >> bit);
                *at++ = char(bits);
            }
        }
    }

    put("\x1b\x64\x04", 3);
    put("\x1d\x56\x42\x00", 4);
    return out;
}
