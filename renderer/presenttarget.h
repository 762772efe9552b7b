#pragma once
// Where a windowed device shows its frames. The editor's map view implements it
// over a QImage; tests use a recording target and read the pixels back.

#include <cstdint>

enum class PresentLayout {
  Rgb555,
  Rgb565,
};

struct PresentPoint {
  int32_t x = 0;
  int32_t y = 0;
};

struct PresentSize {
  int32_t width = 0;
  int32_t height = 0;
};

class PresentTarget {
 public:
  virtual ~PresentTarget() = default;

  // Size of the drawable area in pixels.
  virtual PresentSize clientSize() const = 0;

  // Shows one frame of 16-bit pixels; rows are pitchBytes apart. The pixels are
  // only valid during the call.
  virtual void present(const uint16_t* pixels, int32_t width, int32_t height, int32_t pitchBytes,
                       PresentLayout layout) = 0;

  // The mouse position relative to the client area's top-left corner. Called
  // from the renderer's cursor thread too, so implementations keep a snapshot
  // that is safe to read from any thread.
  virtual PresentPoint mousePosition() const = 0;

  virtual void showSystemCursor(bool show) = 0;

  // Makes a 32 x 32 image the system cursor over this target: andMask has one
  // bit per pixel (rows of 4 bytes, most significant bit first, set = see
  // through), colors 0x00RRGGBB row by row. Targets without a system cursor of
  // their own keep the default and ignore it.
  virtual void setSystemCursorImage(const uint8_t* andMask, const uint32_t* colors, int32_t hotX,
                                    int32_t hotY) {
    (void)andMask;
    (void)colors;
    (void)hotX;
    (void)hotY;
  }
};
