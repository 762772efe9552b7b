#pragma once
// The width of the integer vectors the span loops draw with. The program takes
// the widest its processor executes; tests hold the loops to another width the
// processor executes, so that every instance of them is held to the plain pixel
// rules on a machine that would only ever take its widest. Nothing in the
// product holds a width.

#include <cstdint>

namespace raster3d::spans {

enum class VectorWidth : uint8_t { Bits128, Bits256, Bits512 };

// Whether this processor executes the span loops of that width.
bool canExecute(VectorWidth width);

// Holds the span loops to `width` for the life of the object when the processor
// executes it (held() says whether it did); the width in force before returns
// with it. One thread's drawing at a time: other threads drawing meanwhile take
// the held width too.
class ScopedVectorWidth {
 public:
  explicit ScopedVectorWidth(VectorWidth width);
  ~ScopedVectorWidth();
  ScopedVectorWidth(const ScopedVectorWidth&) = delete;
  ScopedVectorWidth& operator=(const ScopedVectorWidth&) = delete;

  bool held() const { return m_held; }

 private:
  bool m_held = false;
  int m_previousLanes = 0;
};

}  // namespace raster3d::spans
