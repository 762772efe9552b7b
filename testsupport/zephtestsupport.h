#pragma once
// Fixtures of the renderer's tests and of the programs' tests that start a device:
// a recording presentation target and a machine without 3D hardware.

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "renderer/glidedevice.h"
#include "renderer/presenttarget.h"
#if ZEPH_FULL_BUILD
#include "platform/dx6/adapters.h"
#endif

class RecordingTarget : public PresentTarget {
 public:
  PresentSize clientSize() const override { return m_size; }

  void present(const uint16_t* pixels, int32_t width, int32_t height, int32_t pitchBytes,
               PresentLayout layout) override {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_frame.assign(static_cast<size_t>(width) * height, 0);
    for (int32_t y = 0; y < height; ++y)
      std::memcpy(m_frame.data() + static_cast<size_t>(y) * width,
                  reinterpret_cast<const uint8_t*>(pixels) + static_cast<size_t>(y) * pitchBytes,
                  static_cast<size_t>(width) * 2);
    m_frameWidth = width;
    m_lastLayout = layout;
    ++m_presents;
  }

  PresentPoint mousePosition() const override {
    return PresentPoint{m_mouseX.load(), m_mouseY.load()};
  }
  void showSystemCursor(bool) override {}

  PresentSize m_size{640, 480};
  std::vector<uint16_t> m_frame;
  int32_t m_frameWidth = 0;
  PresentLayout m_lastLayout = PresentLayout::Rgb565;
  int m_presents = 0;
  std::atomic<int32_t> m_mouseX{0};
  std::atomic<int32_t> m_mouseY{0};

 private:
  std::mutex m_mutex;
};

// A machine without 3D hardware for the life of the object: no libglide3x.so
// where the Glide device looks and, in the full library, no DirectDraw library.
class ScopedNo3D {
 public:
  ScopedNo3D() {
    ZephSetGlideFolder("/nonexistent-glide-folder");
#if ZEPH_FULL_BUILD
    dx6::AdapterSet none;
    none.libraryMissing = true;
    dx6::configureAdapters(none);
#endif
  }
  ~ScopedNo3D() {
    ZephSetGlideFolder(nullptr);
#if ZEPH_FULL_BUILD
    dx6::resetAdapters();
#endif
  }
};
