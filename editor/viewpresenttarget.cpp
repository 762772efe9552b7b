/*
 * Implements the PresentTarget calls for the map view. present copies each rendered 16-bit frame
 * row by row into a QImage kept between calls, and the mouse position passes between threads
 * packed into one atomic 64-bit value.
 */
#include "editor/viewpresenttarget.h"

#include <QWidget>

#include <cstring>

PresentSize ViewPresentTarget::clientSize() const {
  return {m_client->width(), m_client->height()};
}

void ViewPresentTarget::present(const uint16_t* pixels, int32_t width, int32_t height,
                                int32_t pitchBytes, PresentLayout layout) {
  // An empty frame is ignored and the previous frame stays.
  if (width <= 0 || height <= 0) return;
  const QImage::Format format =
      layout == PresentLayout::Rgb555 ? QImage::Format_RGB555 : QImage::Format_RGB16;
  // The image is rebuilt only when the size or the format changes, so steady frames reuse its
  // buffer.
  if (m_frame.width() != width || m_frame.height() != height || m_frame.format() != format)
    m_frame = QImage(width, height, format);
  // Only width × 2 bytes are copied from each row, while the source steps by pitchBytes. A
  // 640-wide frame copies 1280 bytes per row whatever its pitch.
  const size_t rowBytes = size_t(width) * 2;
  const auto* source = reinterpret_cast<const uint8_t*>(pixels);
  for (int32_t y = 0; y < height; ++y)
    std::memcpy(m_frame.scanLine(y), source + size_t(y) * size_t(pitchBytes), rowBytes);
}

PresentPoint ViewPresentTarget::mousePosition() const {
  const int64_t packed = m_mouse.load(std::memory_order_relaxed);
  // Each half is cast back to a signed value, so x = -1, stored as 0xFFFFFFFF, comes back as -1.
  return {int32_t(uint32_t(packed)), int32_t(packed >> 32)};
}

void ViewPresentTarget::SetMousePosition(int32_t x, int32_t y) {
  m_mouse.store(int64_t(uint64_t(uint32_t(x)) | (uint64_t(uint32_t(y)) << 32)),
                std::memory_order_relaxed);
}

void ViewPresentTarget::showSystemCursor(bool show) {
  m_client->setCursor(show ? Qt::ArrowCursor : Qt::BlankCursor);
}
