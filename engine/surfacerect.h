#pragma once
// A rectangle in pixels, inclusive on all four sides, as clip rectangles and
// drawing areas of the engine use it.
#include <cstdint>

struct SurfaceRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};
