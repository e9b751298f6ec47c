#include "printing/escpos.h"

#include <algorithm>

namespace {
constexpr int bandRows = 256;

// Straight (not premultiplied) alpha: a faint pixel must not turn black because its colour is dark.
bool isBlack(const uchar *px)
{
    if (px[3] <= 128)
        return false;
    const int luminance = (299 * px[0] + 587 * px[1] + 114 * px[2]) / 1000;
    return luminance < 150;
}
} // namespace

QByteArray escposFromImage(const QImage &image, bool drawer)
{
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    const int w = rgba.width();
    const int h = rgba.height();
    const int rowBytes = (w + 7) / 8;

    QByteArray out;
    out.reserve(2 + 5 + (h / bandRows + 1) * 8 + rowBytes * h + 7);
    out.append("\x1b\x40", 2);
    if (drawer)
        out.append("\x1b\x70\x00\x19\xfa", 5);

    for (int r = 0; r < h; r += bandRows) {
        const int n = std::min(bandRows, h - r);
        const char header[8] = {0x1d, 0x76, 0x30, 0x00,
                                char(rowBytes % 256), char((rowBytes / 256) % 256),
                                char(n % 256), char((n / 256) % 256)};
        out.append(header, 8);
        QByteArray band(qsizetype(n) * rowBytes, '\0');
        for (int i = 0; i < n; ++i) {
            const uchar *line = rgba.constScanLine(r + i);
            char *dst = band.data() + qsizetype(i) * rowBytes;
            for (int x = 0; x < w; ++x) {
                if (isBlack(line + 4 * x))
                    dst[x / 8] = char(uchar(dst[x / 8]) | (0x80 >> (x % 8)));
            }
        }
        out.append(band);
    }

    out.append("\x1b\x64\x04", 3);
    out.append("\x1d\x56\x42\x00", 4);
    return out;
}
