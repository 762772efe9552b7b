#pragma once
// The logical display behind the DirectDraw subset: its modes, the in-memory
// primary surface and back buffer, and the full-screen window that shows them.
// Tests configure it and read the primary surface back.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/dx6/directdraw.h"

namespace dx6 {

struct DisplayPoint {
  int32_t x;
  int32_t y;
};

struct DisplayModeInfo {
  int32_t width;
  int32_t height;
  int32_t bitsPerPixel;
};

struct DisplayConfig {
  std::vector<DisplayModeInfo> modes{{640, 480, 8},   {640, 480, 16},  {800, 600, 16},
                                     {1024, 768, 16}, {1024, 768, 32}, {1280, 1024, 16}};
  // The desktop when no Qt application tells the real screen's size.
  int32_t desktopWidth = 1280;
  int32_t desktopHeight = 1024;
  bool rgb565 = true;
  uint32_t videoMemory = 8u << 20;
  // Extra bytes at the end of every surface row, and an offset of the surface
  // start from 8-byte alignment, to exercise callers' pitch and alignment paths.
  int32_t pitchPadding = 0;
  int32_t surfaceMisalignment = 0;
  // Failure points, in the order the renderer meets them.
  bool createFails = false;
  bool directDraw2Fails = false;
  bool exclusiveFails = false;
  bool flipChainFails = false;
  bool primaryFails = false;
  bool backBufferFails = false;
  bool pixelFormatFails = false;
  bool enumerationFails = false;
  // Restoring a lost surface answers "wrong mode" while set.
  bool restoreWrongMode = false;
};

// Surface memory shared by a surface object and the display.
struct SurfaceMemory {
  std::vector<uint64_t> storage;  // 8-byte aligned backing
  int32_t width = 0;
  int32_t height = 0;
  int32_t pitch = 0;
  uint8_t* bytes() { return reinterpret_cast<uint8_t*>(storage.data()) + offset; }
  int32_t offset = 0;
};

class Display : public std::enable_shared_from_this<Display> {
 public:
  static std::shared_ptr<Display> instance();

  // Test and set-up entry points.
  void configure(const DisplayConfig& config);
  DisplayConfig config() const;
  // Marks the primary surface and back buffer lost, as a mode switch by another
  // program would.
  void loseSurfaces();
  void setMousePosition(int32_t x, int32_t y);
  DisplayPoint mousePosition() const;
  DisplayPoint desktopSize() const;
  // A copy of the visible (primary) surface's rows, packed without padding.
  std::vector<uint16_t> primaryPixels() const;
  int32_t flipCount() const { return m_flips.load(); }
  bool fullScreenActive() const;

  // Called by the Qt window on its own thread to show the primary surface.
  void withPrimary(const std::function<void(const SurfaceMemory&)>& reader) const;

 private:
  friend class DirectDraw;
  friend class DirectDrawSurface;

  Display() = default;

  mutable std::mutex m_mutex;  // configuration, mode, surfaces list
  DisplayConfig m_config;
  DisplayModeInfo m_mode{0, 0, 0};
  bool m_exclusive = false;
  bool m_lost = false;
  std::atomic<int32_t> m_flips{0};
  std::atomic<int32_t> m_mouseX{0};
  std::atomic<int32_t> m_mouseY{0};

  // The primary and back buffer memory; Flip swaps them. surfaceMutex is held
  // by a caller between Lock and Unlock.
  mutable std::mutex m_surfaceMutex;
  std::shared_ptr<SurfaceMemory> m_front;
  std::shared_ptr<SurfaceMemory> m_back;

  std::shared_ptr<SurfaceMemory> makeSurface() const;
  PixelFormat pixelFormat() const;
  // The size of the screen a running Qt application shows on; false without one.
  static bool screenSize(DisplayPoint* size);
  void frameChanged();
  void showWindow(bool show);

  struct Window;
  std::shared_ptr<Window> m_window;
};

}  // namespace dx6
