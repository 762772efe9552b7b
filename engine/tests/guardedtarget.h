#pragma once
// A drawing target with a guard band: rows are wider than the Surface and the
// buffer has a row above and below it, all filled with kBackground and all of
// which must stay untouched by any draw.
#include "engine/surface.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace enginetest {

constexpr uint8_t kBackground = 0xEE;

struct Target {
  static constexpr int kPad = 3;
  std::vector<uint8_t> bytes;
  Surface surface;

  Target(int32_t width, int32_t height) {
    const uint32_t pitch = uint32_t(width + kPad);
    bytes.assign(size_t(pitch) * (height + 2), kBackground);
    Surface::Attach(surface, width, height, pitch, bytes.data() + pitch);
  }
  uint8_t& at(int32_t x, int32_t y) { return surface.pixels[size_t(y) * surface.pitch + x]; }
  uint8_t at(int32_t x, int32_t y) const { return surface.pixels[size_t(y) * surface.pitch + x]; }
  bool guardIntact() const {
    for (size_t i = 0; i < bytes.size(); ++i) {
      const int64_t offset = int64_t(i) - surface.pitch;
      const int64_t row = offset / int64_t(surface.pitch), column = offset % int64_t(surface.pitch);
      const bool inside = offset >= 0 && row < surface.height && column < surface.width;
      if (!inside && bytes[i] != kBackground) return false;
    }
    return true;
  }
  // One row of the Surface: '.' for the background, else the value's last digit.
  std::string row(int32_t y) const {
    std::string text;
    for (int32_t x = 0; x < surface.width; ++x) {
      const uint8_t v = at(x, y);
      text += v == kBackground ? '.' : char('0' + v % 10);
    }
    return text;
  }
};

}  // namespace enginetest
