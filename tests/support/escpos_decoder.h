#pragma once
// Reads an ESC/POS job back: the commands it holds and the raster bands as one black-and-white image,
// so tests can check what a thermal printer would print.
#include <QByteArray>
#include <QImage>
#include <QString>

namespace testing_support {

struct EscposJob {
    bool valid = false;   // every byte was understood
    QString error;        // what was not, when invalid
    bool initialised = false;
    bool drawerPulse = false;
    bool cut = false;
    int feedLines = -1;
    int bands = 0;
    QImage image;         // white paper, black dots; Format_RGB32
};

EscposJob decodeEscpos(const QByteArray &bytes);

} // namespace testing_support
