/*
 * Turns bitmap resources into pixel data for the map view's device: a square cut-out becomes 1555
 * texels with a colour key, and a whole bitmap becomes packed blue-green-red bytes.
 */
#include "editor/viewtextures.h"

std::vector<uint16_t> BitmapSquareTexels(const QImage& bitmap, int32_t left, int32_t size,
                                         QRgb transparent) {
  // Every texel starts as the key, so skipped pixels stay transparent.
  std::vector<uint16_t> texels(size_t(size) * size, kViewColorKey);
  for (int32_t y = 0; y < size; ++y) {
    for (int32_t x = 0; x < size; ++x) {
      if (!bitmap.valid(left + x, y)) continue;
      const QRgb pixel = bitmap.pixel(left + x, y);
      // Only the low 24 bits are compared, so alpha never affects the match.
      if ((pixel & 0xFFFFFF) == (transparent & 0xFFFFFF)) continue;
      // Pure red 0xFF0000 gives 0x8000 | (31 << 10) = 0xFC00.
      texels[size_t(y) * size + x] = uint16_t(0x8000 | ((qRed(pixel) >> 3) << 10) |
                                              ((qGreen(pixel) >> 3) << 5) | (qBlue(pixel) >> 3));
    }
  }
  return texels;
}

std::vector<uint8_t> BitmapBgrRows(const QImage& bitmap) {
  std::vector<uint8_t> rows;
  // Rows carry no padding: each one is exactly width × 3 bytes.
  rows.reserve(size_t(bitmap.width()) * bitmap.height() * 3);
  for (int32_t y = 0; y < bitmap.height(); ++y) {
    for (int32_t x = 0; x < bitmap.width(); ++x) {
      const QRgb pixel = bitmap.pixel(x, y);
      rows.push_back(uint8_t(qBlue(pixel)));
      rows.push_back(uint8_t(qGreen(pixel)));
      rows.push_back(uint8_t(qRed(pixel)));
    }
  }
  return rows;
}
