#pragma once
// The map view's player markers and default sprite are drawn from bitmap resources:
// their 24-bit pixels become ARGB 1555 texels, with one colour of the bitmap standing
// for "nothing here".
#include <QImage>

#include <cstdint>
#include <vector>

// The device's colour key: texels of this value are not drawn.
constexpr uint16_t kViewColorKey = 0x7C1F;

// The size x size square of the bitmap whose left column is `left`, rows from the
// top: the transparent colour becomes kViewColorKey, every other pixel is opaque
// (bit 15) with the top five bits of red, green and blue. Pixels outside the bitmap
// are transparent.
std::vector<uint16_t> BitmapSquareTexels(const QImage& bitmap, int32_t left, int32_t size,
                                         QRgb transparent);

// The bitmap's pixels as 24-bit rows, top row first, each pixel blue, green, red.
std::vector<uint8_t> BitmapBgrRows(const QImage& bitmap);
