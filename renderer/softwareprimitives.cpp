// Points and lines of the software devices: clipped to the viewport by outcodes,
// drawn with an integer Bresenham walk that includes both ends.

#include <cstdlib>

#include "renderer/softwaredevice.h"

namespace {

// Moves the top five bits of each 8-bit channel of a 32-bit ARGB colour into a 1555 value, and bit
// 31 into bit 15. For example, 0xFFFF0000 gives red 0x7C00, no green or blue, and alpha 0x8000, so
// 0xFC00.
uint16_t vertexColor(uint32_t c) {
  return static_cast<uint16_t>(((c >> 9) & 0x7C00) | ((c >> 6) & 0x3E0) | ((c >> 3) & 0x1F) |
                               ((c >> 16) & 0x8000));
}

// Bit 1 means left of the rectangle, 2 right, 4 above and 8 below. Right and bottom are exclusive,
// so a code of 0 means the pixel lies inside the half-open rectangle.
int outcode(int x, int y, const ZephRect& r) {
  int code = 0;
  if (x < r.left)
    code |= 1;
  else if (x >= r.right)
    code |= 2;
  if (y < r.top)
    code |= 4;
  else if (y >= r.bottom)
    code |= 8;
  return code;
}

// Moves an outside end onto the edge named by its lowest set outcode bit.
void clipEnd(int code, int& x, int& y, int ox, int oy, const ZephRect& r) {
  // The deltas are 64-bit so that dy times a distance cannot overflow int. DrawLine calls this
  // only when the two codes share no bit, so the other end lies across the chosen edge and the
  // divisor is never zero.
  const int64_t dx = static_cast<int64_t>(ox) - x;
  const int64_t dy = static_cast<int64_t>(oy) - y;
  if (code & 1) {
    y += static_cast<int>(dy * (r.left - x) / dx);
    x = r.left;
  } else if (code & 2) {
    // Right and bottom are exclusive edges, so an end is moved onto the last column or row inside,
    // right - 1 or bottom - 1.
    y += static_cast<int>(dy * (r.right - 1 - x) / dx);
    x = r.right - 1;
  } else if (code & 4) {
    x += static_cast<int>(dx * (r.top - y) / dy);
    y = r.top;
  } else {
    x += static_cast<int>(dx * (r.bottom - 1 - y) / dy);
    y = r.bottom - 1;
  }
}

}  // namespace

void ZephSoftwareDevice::DrawLine(int x0, int y0, int x1, int y1, uint16_t color) {
  if (drawBuffer() == nullptr) return;
  const ZephRect r = clippedViewport();
  int c0 = outcode(x0, y0, r);
  int c1 = outcode(x1, y1, r);
  // Each pass moves one outside end onto an edge and recomputes its code. The loop stops once both
  // codes are zero or both ends lie beyond one edge.
  while ((c0 | c1) != 0) {
    if (c0 & c1) return;
    if (c0 != 0) {
      clipEnd(c0, x0, y0, x1, y1, r);
      c0 = outcode(x0, y0, r);
    } else {
      clipEnd(c1, x1, y1, x0, y0, r);
      c1 = outcode(x1, y1, r);
    }
  }

  uint16_t* buffer = drawBuffer();
  const int dx = std::abs(x1 - x0);
  const int dy = std::abs(y1 - y0);
  const int sx = x1 >= x0 ? 1 : -1;
  const int sy = y1 >= y0 ? 1 : -1;
  // Mostly vertical lines walk y and swap the roles of the deltas.
  const bool steep = dy > dx;
  const int major = steep ? dy : dx;
  const int minor = steep ? dx : dy;
  // Example (0,0) to (4,2): major 4, minor 2, error starting at 0. The walk plots (0,0), (1,1),
  // (2,1), (3,2) and (4,2).
  int error = 2 * minor - major;
  int x = x0;
  int y = y0;
  // The walk runs major + 1 times, so both ends are plotted and a zero-length line draws one
  // pixel.
  for (int i = 0; i <= major; ++i) {
    buffer[static_cast<size_t>(y) * m_width + x] = color;
    if (error >= 0) {
      if (steep)
        x += sx;
      else
        y += sy;
      error -= 2 * major;
    }
    if (steep)
      y += sy;
    else
      x += sx;
    error += 2 * minor;
  }
}

void ZephSoftwareDevice::DrawPoints(const ZephVertex* vertices, int count) {
  if (drawBuffer() == nullptr) return;
  const ZephRect r = clippedViewport();
  for (int i = 0; i < count; ++i) {
    const ZephVertex& v = vertices[i];
    const int x = ZephTruncate(v.x);
    const int y = ZephTruncate(v.y);
    // A point is drawn only if bit 31 of its diffuse colour is set and it lies inside the
    // viewport, since the buffer is indexed with m_width as its pitch.
    if ((v.diffuse & 0x80000000u) && outcode(x, y, r) == 0)
      drawBuffer()[static_cast<size_t>(y) * m_width + x] = vertexColor(v.diffuse);
  }
}

void ZephSoftwareDevice::DrawIndexedPoints(const ZephVertex* vertices, int vertexCount,
                                           const uint16_t* indices, int indexCount) {
  for (int i = 0; i < indexCount; ++i) {
    // Out-of-range indices are skipped. Each valid index is drawn as a one-vertex DrawPoints call.
    if (indices[i] < vertexCount) DrawPoints(&vertices[indices[i]], 1);
  }
}

void ZephSoftwareDevice::DrawLines(const ZephVertex* vertices, int count) {
  // Vertices are taken in pairs, so an odd last vertex is ignored. Each segment takes the colour
  // of its second vertex.
  for (int i = 0; i + 1 < count; i += 2) {
    const ZephVertex& a = vertices[i];
    const ZephVertex& b = vertices[i + 1];
    DrawLine(ZephTruncate(a.x), ZephTruncate(a.y), ZephTruncate(b.x), ZephTruncate(b.y),
             vertexColor(b.diffuse));
  }
}

void ZephSoftwareDevice::DrawIndexedLines(const ZephVertex* vertices, int vertexCount,
                                          const uint16_t* indices, int indexCount) {
  for (int i = 0; i + 1 < indexCount; i += 2) {
    if (indices[i] >= vertexCount || indices[i + 1] >= vertexCount) continue;
    // DrawLines reads two neighbouring vertices, so the indexed pair is copied side by side first.
    const ZephVertex pair[2] = {vertices[indices[i]], vertices[indices[i + 1]]};
    DrawLines(pair, 2);
  }
}

void ZephSoftwareDevice::DrawLineStrip(const ZephVertex* vertices, int count) {
  // Neighbouring segments share a vertex: n vertices give n - 1 lines, each coloured by its later
  // vertex.
  for (int i = 0; i + 1 < count; ++i) DrawLines(&vertices[i], 2);
}

void ZephSoftwareDevice::DrawIndexedLineStrip(const ZephVertex* vertices, int vertexCount,
                                              const uint16_t* indices, int indexCount) {
  for (int i = 0; i + 1 < indexCount; ++i) {
    if (indices[i] >= vertexCount || indices[i + 1] >= vertexCount) continue;
    const ZephVertex pair[2] = {vertices[indices[i]], vertices[indices[i + 1]]};
    DrawLines(pair, 2);
  }
}
