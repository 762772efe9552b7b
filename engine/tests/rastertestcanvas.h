#pragma once
// Colour tables with known entries, and a small Surface inside a larger buffer whose border holds a
// marker byte, so a test sees both the pixels drawn and any write that lands outside the Surface.
#include "engine/colortables.h"
#include "engine/surface.h"
#include "testsupport/scratchapp.h"

#include <cstdint>
#include <string>
#include <vector>

namespace enginetest {

struct GuardedCanvas {
  static constexpr int32_t kMargin = 8;
  static constexpr uint8_t kGuard = 0xEE;

  int32_t width;
  int32_t height;
  uint32_t pitch;
  std::vector<uint8_t> buffer;
  Surface surface;

  GuardedCanvas(int32_t w, int32_t h)
      : width(w),
        height(h),
        pitch(uint32_t(w + 2 * kMargin)),
        buffer(size_t(pitch) * size_t(h + 2 * kMargin), kGuard) {
    Surface::Attach(surface, w, h, pitch, &buffer[size_t(kMargin) * pitch + kMargin]);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) at(x, y) = 0;
  }

  uint8_t& at(int32_t x, int32_t y) { return surface.pixels[size_t(y) * pitch + size_t(x)]; }

  // Rows of the Surface: '.' for 0, else the value's last hex digit.
  std::vector<std::string> picture() {
    std::vector<std::string> rows;
    for (int32_t y = 0; y < height; ++y) {
      std::string row;
      for (int32_t x = 0; x < width; ++x)
        row += at(x, y) == 0 ? '.' : "0123456789ABCDEF"[at(x, y) & 15];
      rows.push_back(row);
    }
    return rows;
  }

  bool guardIntact() const {
    for (size_t i = 0; i < buffer.size(); ++i) {
      const int64_t y = int64_t(i / pitch) - kMargin, x = int64_t(i % pitch) - kMargin;
      const bool inside = x >= 0 && x < width && y >= 0 && y < height;
      if (!inside && buffer[i] != kGuard) return false;
    }
    return true;
  }
};

// Known colour tables: SHADE[r][p] = r + 1, LIGHT[r][p] = p + r + 1,
// ALPHA[c * 256 + p] = c ^ p, GRAY[p] = p | 8.
struct TabledApp {
  testsupport::StartedGameApp started{GameApp::kTableShade | GameApp::kTableLight |
                                      GameApp::kTableAlpha | GameApp::kTableGray};

  TabledApp() {
    std::vector<uint8_t> shade(ColorTables::kShadeSize), light(ColorTables::kLightSize);
    std::vector<uint8_t> alpha(ColorTables::kAlphaSize), gray(ColorTables::kGraySize);
    for (uint32_t i = 0; i < shade.size(); ++i) {
      shade[i] = uint8_t(i / 256 + 1);
      light[i] = uint8_t(i % 256 + i / 256 + 1);
    }
    for (uint32_t i = 0; i < alpha.size(); ++i) alpha[i] = uint8_t((i / 256) ^ (i % 256));
    for (uint32_t i = 0; i < gray.size(); ++i) gray[i] = uint8_t(i | 8);
    ColorTables::SetShade(shade.data());
    ColorTables::SetLight(light.data());
    ColorTables::SetAlpha(alpha.data());
    ColorTables::SetGray(gray.data());
  }
};

}  // namespace enginetest
