// Screenshots of every device: uncompressed 24-bit bottom-up BMP files.

#include <vector>

#include "platform/os/bytes.h"
#include "platform/os/files.h"
#include "renderer/softwaredevice.h"
#include "renderer/zephlibrary.h"

bool ZephWriteScreenshot(const char* path, int32_t width, int32_t height,
                         const ZephScreenshotRow& readRow) {
  if (path == nullptr || width <= 0 || height <= 0) return false;
  const uint32_t rowBytes = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
  const uint32_t imageBytes = rowBytes * static_cast<uint32_t>(height);
  std::vector<uint8_t> file;
  file.reserve(54 + imageBytes);
  os::ByteWriter out(file);
  out.u8('B');
  out.u8('M');
  out.u32le(54 + imageBytes);  // file size
  out.u32le(0);                // reserved
  out.u32le(54);               // pixel offset
  out.u32le(40);               // information header size
  out.i32le(width);
  out.i32le(height);  // positive: rows run bottom-up
  out.u16le(1);       // planes
  out.u16le(24);      // bits per pixel
  out.u32le(0);       // no compression
  out.u32le(imageBytes);
  out.zeros(16);  // resolution and palette counts
  std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
  for (int32_t y = height - 1; y >= 0; --y) {
    readRow(y, row.data());
    for (uint8_t b : row) out.u8(b);
    out.zeros(rowBytes - static_cast<uint32_t>(width) * 3);
  }
  // Written beside the target and renamed over it, every write checked: a
  // failed shot never leaves a partial file or destroys an older one.
  return os::writeFileReplacing(path, file);
}

void ZephRow555ToBgr(const uint16_t* pixels, int32_t width, uint8_t* bgr) {
  for (int32_t x = 0; x < width; ++x) {
    const uint16_t p = pixels[x];
    bgr[3 * x] = static_cast<uint8_t>((p << 3) & 0xF8);
    bgr[3 * x + 1] = static_cast<uint8_t>((p >> 2) & 0xF8);
    bgr[3 * x + 2] = static_cast<uint8_t>((p >> 7) & 0xF8);
  }
}

int ZephSoftwareDevice::SaveScreenshot(const char* path) {
  if (drawBuffer() == nullptr) return 0;
  return ZephWriteScreenshot(path, m_width, m_height,
                             [&](int32_t y, uint8_t* bgr) {
                               ZephRow555ToBgr(drawBuffer() + static_cast<size_t>(y) * m_width,
                                               m_width, bgr);
                             })
             ? 1
             : 0;
}
