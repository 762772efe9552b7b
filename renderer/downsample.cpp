/*
 * Builds a smaller mip level by box-filtering a tightly packed source image in one of the 8- or
 * 16-bit RGB formats. Each target texel stands for a ratioX by ratioY block of source texels. Each
 * of those is read, widened so its channels sit at the top of a byte, summed per channel, divided
 * by the block size and packed back into the same format. The result is written at the target's
 * pitch.
 */
#include <cstring>

#include "renderer/zephdevice.h"
#include "renderer/zephlibrary.h"

namespace {

// One texel with every channel widened to the top of a byte.
struct Channels {
  uint32_t a = 0;
  uint32_t r = 0;
  uint32_t g = 0;
  uint32_t b = 0;
};

// RGB565 0xFFFF widens to r 0xF8, g 0xFC and b 0xF8, and pack turns those back into 0xFFFF.
Channels widen(int format, uint32_t p) {
  Channels c;
  switch (format) {
    case ZEPH_FORMAT_RGB565:
      c.b = (p << 3) & 0xFF;
      c.g = (p >> 3) & 0xFC;
      c.r = (p >> 8) & 0xF8;
      break;
    case ZEPH_FORMAT_ARGB1555:
      // The alpha bit is widened too, so a level keeps the alpha most of its box has.
      c.a = (p & 0x8000) ? 0xFF : 0;
      c.b = (p << 3) & 0xFF;
      c.g = (p >> 2) & 0xF8;
      c.r = (p >> 7) & 0xF8;
      break;
    case ZEPH_FORMAT_ARGB4444:
      c.a = (p >> 8) & 0xF0;
      c.r = (p >> 4) & 0xF0;
      c.g = p & 0xF0;
      c.b = (p << 4) & 0xFF;
      break;
    default:  // 332
      c.r = p & 0xE0;
      c.g = ((p >> 2) & 7) << 5;
      c.b = (p << 6) & 0xFF;
      break;
  }
  return c;
}

uint32_t pack(int format, const Channels& c) {
  switch (format) {
    case ZEPH_FORMAT_RGB565:
      return (((c.g >> 2) << 5) & 0x7FF) | ((c.b >> 3) & 0x1F) | ((c.r >> 3) << 11);
    case ZEPH_FORMAT_ARGB1555:
      // The alpha bit survives only when the mean alpha reaches 128: 3 of 4 set texels give 765 /
      // 4 = 191 and keep it, while 2 of 4 give 127 and lose it.
      return ((c.g >> 3) << 5) | (c.b >> 3) | ((c.r >> 3) << 10) | ((c.a & 0x80) << 8);
    case ZEPH_FORMAT_ARGB4444:
      return ((c.a & 0xF0) << 8) | ((c.r & 0xF0) << 4) | (c.g & 0xF0) | (c.b >> 4);
    default: return (c.r & 0xE0) | ((c.g >> 3) & 0x1C) | ((c.b >> 6) & 3);
  }
}

uint32_t readTexel(int format, const uint8_t* row, int x) {
  if (format == ZEPH_FORMAT_RGB332) return row[x];
  uint16_t p;
  std::memcpy(&p, row + 2 * x, 2);
  return p;
}

void writeTexel(int format, uint8_t* row, int x, uint32_t p) {
  if (format == ZEPH_FORMAT_RGB332) {
    row[x] = static_cast<uint8_t>(p);
    return;
  }
  const uint16_t v = static_cast<uint16_t>(p);
  std::memcpy(row + 2 * x, &v, 2);
}

}  // namespace

void ZephDownsample(int format, int sourceWidth, int sourceHeight, const void* sourcePixels,
                    int targetWidth, int targetHeight, int targetPitch, void* targetPixels) {
  // Formats outside the RGB565 to RGB332 range, an empty target, or a target larger than the
  // source leave the target untouched.
  if (format < ZEPH_FORMAT_RGB565 || format > ZEPH_FORMAT_RGB332) return;
  if (targetWidth <= 0 || targetHeight <= 0 || sourceWidth < targetWidth ||
      sourceHeight < targetHeight)
    return;
  // The ratios are whole numbers, so 64 down to 16 gives 4 and each box holds 16 texels; when the
  // sizes don't divide evenly, the leftover source rows and columns are not read.
  const int ratioX = sourceWidth / targetWidth;
  const int ratioY = sourceHeight / targetHeight;
  const int texelBytes = format == ZEPH_FORMAT_RGB332 ? 1 : 2;
  const auto* source = static_cast<const uint8_t*>(sourcePixels);
  auto* target = static_cast<uint8_t*>(targetPixels);
  const uint32_t count = static_cast<uint32_t>(ratioX) * static_cast<uint32_t>(ratioY);

  for (int ty = 0; ty < targetHeight; ++ty) {
    for (int tx = 0; tx < targetWidth; ++tx) {
      Channels sum;
      for (int sy = ty * ratioY; sy < (ty + 1) * ratioY; ++sy) {
        const uint8_t* row = source + static_cast<size_t>(sy) * sourceWidth * texelBytes;
        for (int sx = tx * ratioX; sx < (tx + 1) * ratioX; ++sx) {
          const Channels c = widen(format, readTexel(format, row, sx));
          sum.a += c.a;
          sum.r += c.r;
          sum.g += c.g;
          sum.b += c.b;
        }
      }
      const Channels mean{sum.a / count, sum.r / count, sum.g / count, sum.b / count};
      writeTexel(format, target + static_cast<size_t>(ty) * targetPitch, tx, pack(format, mean));
    }
  }
}
