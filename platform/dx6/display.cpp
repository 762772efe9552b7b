/*
 * Implements the single, process-wide logical display: one instance holds the configuration, the
 * current mode, the exclusive flag and the front and back surface memory. m_mutex guards
 * configuration, mode and the exclusive flag. m_surfaceMutex guards the surface pointers and the
 * lost flag, so every read of the visible surface goes through withPrimary under that lock. The
 * mouse position lives in atomics and takes no lock. makeSurface and pixelFormat expect m_mutex to
 * be held and derive surface layout and colour masks from the current mode and configuration.
 */
#include "platform/dx6/display.h"

#include <cstring>

namespace dx6 {

std::shared_ptr<Display> Display::instance() {
  // The constructor is private, so make_shared cannot reach it and a plain new is wrapped instead.
  // The function-local static is created once, on first call. Keeping the display in a shared_ptr
  // is what lets weak_from_this work in showWindow.
  static const std::shared_ptr<Display> display(new Display);
  return display;
}

void Display::configure(const DisplayConfig& config) {
  std::lock_guard<std::mutex> guard(m_mutex);
  // Replaces the whole configuration at once; the current mode and any existing surfaces are left
  // as they are.
  m_config = config;
}

DisplayConfig Display::config() const {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_config;
}

void Display::loseSurfaces() {
  std::lock_guard<std::mutex> surfaces(m_surfaceMutex);
  // Taken under the surface lock, so a caller holding it between Lock and Unlock finishes before
  // the surfaces are marked lost.
  m_lost = true;
}

void Display::setMousePosition(int32_t x, int32_t y) {
  // Two separate stores, so a concurrent reader can see the new x with the old y.
  m_mouseX.store(x);
  m_mouseY.store(y);
}

DisplayPoint Display::mousePosition() const {
  return DisplayPoint{m_mouseX.load(), m_mouseY.load()};
}

DisplayPoint Display::desktopSize() const {
  DisplayPoint size;
  // A running Qt GUI application's real screen size wins; the configured desktop size is only the
  // fallback.
  if (screenSize(&size)) return size;
  std::lock_guard<std::mutex> guard(m_mutex);
  return DisplayPoint{m_config.desktopWidth, m_config.desktopHeight};
}

bool Display::fullScreenActive() const {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_exclusive;
}

std::vector<uint16_t> Display::primaryPixels() const {
  std::vector<uint16_t> pixels;
  withPrimary([&](const SurfaceMemory& memory) {
    // Rows are packed at two bytes per pixel whatever the mode's depth. For example, width 640
    // with pitch 1284 copies 1280 bytes from each row start at y * 1284. Without a front surface
    // the lambda never runs and the vector stays empty.
    pixels.resize(static_cast<size_t>(memory.width) * memory.height);
    // bytes() is not const, so the const reference is cast to reach it.
    auto& source = const_cast<SurfaceMemory&>(memory);
    for (int32_t y = 0; y < memory.height; ++y)
      std::memcpy(pixels.data() + static_cast<size_t>(y) * memory.width,
                  source.bytes() + static_cast<size_t>(y) * memory.pitch,
                  static_cast<size_t>(memory.width) * 2);
  });
  return pixels;
}

void Display::withPrimary(const std::function<void(const SurfaceMemory&)>& reader) const {
  std::lock_guard<std::mutex> surfaces(m_surfaceMutex);
  // Without a front surface the reader is not called at all.
  if (m_front) reader(*m_front);
}

// Called with m_mutex held.
std::shared_ptr<SurfaceMemory> Display::makeSurface() const {
  auto memory = std::make_shared<SurfaceMemory>();
  memory->width = m_mode.width;
  memory->height = m_mode.height;
  // For example, 640 pixels at 16 bits with padding 4 gives a pitch of 1284 bytes.
  memory->pitch = m_mode.width * m_mode.bitsPerPixel / 8 + m_config.pitchPadding;
  memory->offset = m_config.surfaceMisalignment;
  // The offset is added after the rows, so the start can be shifted by surfaceMisalignment bytes
  // and the last row still fits.
  const size_t bytes = static_cast<size_t>(memory->pitch) * memory->height + memory->offset;
  // The size is rounded up to whole 8-byte words. For example, pitch 1280 times 480 rows plus
  // offset 3 is 614403 bytes, which needs 76801 words.
  memory->storage.assign((bytes + 7) / 8, 0);
  return memory;
}

// Called with m_mutex held.
PixelFormat Display::pixelFormat() const {
  PixelFormat format;
  format.bitCount = static_cast<uint32_t>(m_mode.bitsPerPixel);
  // 8-bit modes are palette-indexed and set no colour masks.
  if (m_mode.bitsPerPixel == 8) {
    format.flags = DDPF_PALETTEINDEXED8;
  } else if (m_mode.bitsPerPixel == 16) {
    format.flags = DDPF_RGB;
    // rgb565 selects a six-bit green field; otherwise the masks describe 5-5-5.
    format.redMask = m_config.rgb565 ? 0xF800 : 0x7C00;
    format.greenMask = m_config.rgb565 ? 0x7E0 : 0x3E0;
    format.blueMask = 0x1F;
  } else {
    // Any depth other than 8 or 16 is given 8-8-8 masks.
    format.flags = DDPF_RGB;
    format.redMask = 0xFF0000;
    format.greenMask = 0xFF00;
    format.blueMask = 0xFF;
  }
  return format;
}

}  // namespace dx6
