#pragma once
// The plain rasteriser the fast one is held to: the same drawing calls, pixel
// rules and statistics, with nothing specialised.

#include "platform/raster3d/raster3d.h"

namespace raster3d {

class ReferenceRasteriser {
 public:
  void setTarget(const Target& target) {
    m_target = target;
    m_clip = Rect{0, 0, target.width, target.height};
  }
  void setClip(const Rect& clip) { m_clip = clip; }
  State& state() { return m_state; }
  Stats& stats() { return m_stats; }

  void triangle(const Vertex& a, const Vertex& b, const Vertex& c);
  void line(const Vertex& a, const Vertex& b);
  void point(const Vertex& a);

 private:
  struct Sample;
  void shade(int32_t x, int32_t y, const Sample& s);
  Rect bounds() const;

  Target m_target;
  Rect m_clip;
  State m_state;
  Stats m_stats;
};

}  // namespace raster3d
