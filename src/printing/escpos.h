#pragma once
#include <QByteArray>
#include <QImage>

// One complete ESC/POS job for a thermal printer: initialise, optional drawer pulse, the image as
// GS v 0 raster bands of at most 256 rows, feed and partial cut. Transparent pixels are paper.
QByteArray escposFromImage(const QImage &image, bool drawer);
