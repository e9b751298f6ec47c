/*
 * Walks the bytes once from the front, one command at a time, collecting flags and raster bands.
 * The first unknown command or broken rule ends the walk with an error naming the offset reached.
 * After a full walk the bands are stacked top to bottom into one image, and the job is valid only
 * if it held both the initialise command and the cut.
 */
#include "support/escpos_decoder.h"

#include <QList>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace testing_support {

EscposJob decodeEscpos(const QByteArray &bytes)
{
    EscposJob job;
    struct Band {
        int rowBytes;
        int rows;
        QByteArray data;
    };
    QList<Band> bands;
    // char may be signed, so without the cast a byte such as 0xfa could compare as negative.
    const auto at = [&](qsizetype i) { return uchar(bytes.at(i)); };
    qsizetype i = 0;
    // Flags set before the error stay in the returned job, while valid stays false and the image
    // null.
    const auto bad = [&](const QString &why) {
        job.error = why + u" at byte "_s + QString::number(i);
        return job;
    };
    while (i < bytes.size()) {
        // Each branch tests left before reading its bytes, since at() must stay in range; a
        // command whose header is cut short therefore ends as unknown.
        const qsizetype left = bytes.size() - i;
        if (left >= 2 && at(i) == 0x1b && at(i + 1) == 0x40) {
            if (i != 0)
                return bad(u"initialise not first"_s);
            job.initialised = true;
            i += 2;
        } else if (left >= 5 && at(i) == 0x1b && at(i + 1) == 0x70) {
            if (at(i + 2) != 0 || at(i + 3) != 0x19 || at(i + 4) != 0xfa)
                return bad(u"unexpected drawer pulse"_s);
            if (!bands.isEmpty())
                return bad(u"drawer pulse after image data"_s);
            job.drawerPulse = true;
            i += 5;
        } else if (left >= 8 && at(i) == 0x1d && at(i + 1) == 0x76 && at(i + 2) == 0x30) {
            if (at(i + 3) != 0)
                return bad(u"raster mode not 0"_s);
            // Both sizes come low byte first: row bytes 0x00 0x01 give 256, the most allowed, and
            // 0x40 0x01 give 320, which is refused.
            const int rowBytes = at(i + 4) + 256 * at(i + 5);
            const int rows = at(i + 6) + 256 * at(i + 7);
            // Widened before multiplying, as two factors of up to 65535 would overflow a 32-bit
            // int.
            const qsizetype size = qsizetype(rowBytes) * rows;
            if (rows == 0 || rows > 256)
                return bad(u"band of %1 rows"_s.arg(rows));
            if (left < 8 + size)
                return bad(u"band data cut short"_s);
            // The image takes its width from the first band, so the others must match it.
            if (!bands.isEmpty() && bands.last().rowBytes != rowBytes)
                return bad(u"band width changed"_s);
            bands.append({rowBytes, rows, bytes.mid(i + 8, size)});
            i += 8 + size;
        } else if (left >= 3 && at(i) == 0x1b && at(i + 1) == 0x64) {
            job.feedLines = at(i + 2);
            i += 3;
        } else if (left >= 4 && at(i) == 0x1d && at(i + 1) == 0x56 && at(i + 2) == 0x42 && at(i + 3) == 0) {
            job.cut = true;
            i += 4;
            if (i != bytes.size())
                return bad(u"bytes after the cut"_s);
        } else {
            return bad(u"unknown command"_s);
        }
    }
    int rows = 0;
    for (const Band &b : bands)
        rows += b.rows;
    const int width = bands.isEmpty() ? 0 : bands.first().rowBytes * 8;
    job.bands = int(bands.size());
    job.image = QImage(width, rows, QImage::Format_RGB32);
    job.image.fill(Qt::white);
    int y = 0;
    for (const Band &b : bands) {
        for (int r = 0; r < b.rows; ++r, ++y) {
            auto *line = reinterpret_cast<QRgb *>(job.image.scanLine(y));
            for (int x = 0; x < width; ++x) {
                // The highest bit is the leftmost dot: x = 10 reads byte 1 of the row with mask
                // 0x80 >> 2 = 0x20.
                if (uchar(b.data.at(qsizetype(r) * b.rowBytes + x / 8)) & (0x80 >> (x % 8)))
                    line[x] = qRgb(0, 0, 0);
            }
        }
    }
    // Empty input gets through the loop without an error and is turned down here.
    job.valid = job.initialised && job.cut;
    if (!job.valid)
        job.error = u"missing initialise or cut"_s;
    return job;
}

} // namespace testing_support
