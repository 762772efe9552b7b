// Screenshots of the software devices: uncompressed 24-bit bottom-up BMP files.

#include <vector>

#include "platform/os/bytes.h"
#include "platform/os/files.h"
#include "renderer/softwaredevice.h"

int ZephSoftwareDevice::SaveScreenshot(const char* path) {
  if (path == nullptr || drawBuffer() == nullptr) return 0;
  const uint32_t rowBytes = (static_cast<uint32_t>(m_width) * 3 + 3) & ~3u;
  const uint32_t imageBytes = rowBytes * static_cast<uint32_t>(m_height);
  std::vector<uint8_t> file;
  file.reserve(54 + imageBytes);
  os::ByteWriter out(file);
  out.u8('B');
  out.u8('M');
  out.u32le(54 + imageBytes);  // file size
  out.u32le(0);                // reserved
  out.u32le(54);               // pixel offset
  out.u32le(40);               // information header size
  out.i32le(m_width);
  out.i32le(m_height);  // positive: rows run bottom-up
  out.u16le(1);         // planes
  out.u16le(24);        // bits per pixel
  out.u32le(0);         // no compression
  out.u32le(imageBytes);
  out.zeros(16);  // resolution and palette counts
  for (int32_t y = m_height - 1; y >= 0; --y) {
    const uint16_t* row = drawBuffer() + static_cast<size_t>(y) * m_width;
    for (int32_t x = 0; x < m_width; ++x) {
      const uint16_t p = row[x];
      out.u8(static_cast<uint8_t>((p << 3) & 0xF8));
      out.u8(static_cast<uint8_t>((p >> 2) & 0xF8));
      out.u8(static_cast<uint8_t>((p >> 7) & 0xF8));
    }
    out.zeros(rowBytes - static_cast<uint32_t>(m_width) * 3);
  }
  // Written beside the target and renamed over it, every write checked: a
  // failed shot never leaves a partial file or destroys an older one.
  return os::writeFileReplacing(path, file) ? 1 : 0;
}
