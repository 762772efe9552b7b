#pragma once
// A window as the DirectDraw 4 subset sees it: a client area with a position on
// the virtual screen, and a place where the blitted frame shows.

#include <cstdint>

namespace dx6 {

struct WindowSize {
  int32_t width = 0;
  int32_t height = 0;
};

class Window {
 public:
  virtual ~Window() = default;
  virtual WindowSize clientSize() const = 0;
  // Screen position of the client area's top-left corner.
  virtual int32_t clientLeft() const { return 0; }
  virtual int32_t clientTop() const { return 0; }
  // Shows the part of a blit to the primary surface that falls in the client
  // area; rows are pitchBytes apart, pixels 565 or 555.
  virtual void show(const uint16_t* pixels, int32_t width, int32_t height, int32_t pitchBytes,
                    bool rgb565) = 0;
};

}  // namespace dx6
