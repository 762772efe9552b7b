#pragma once
// A presentation target of a fixed size that shows nothing, for the renderer
// benchmarks.

#include <benchmark/benchmark.h>

#include "renderer/presenttarget.h"

namespace bench {

class NullTarget : public PresentTarget {
 public:
  NullTarget(int32_t width, int32_t height) : m_size{width, height} {}
  PresentSize clientSize() const override { return m_size; }
  void present(const uint16_t* pixels, int32_t, int32_t, int32_t, PresentLayout) override {
    benchmark::DoNotOptimize(pixels);
  }
  PresentPoint mousePosition() const override { return PresentPoint{}; }
  void showSystemCursor(bool) override {}

 private:
  PresentSize m_size;
};

}  // namespace bench
