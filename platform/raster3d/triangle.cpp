// Triangles: set up once, then walked row by row between their edges, with the
// values the pixel pipeline rounds stepped in fixed point.
//
// The pixel rules define every attribute through barycentric weights in double
// precision. Stepping reproduces them exactly: each value whose floor the pipeline
// takes (a texel column, a depth, a colour channel) is stepped in 32.32 fixed
// point together with a bound on how far it may lie from what the double rules
// compute. Where the floor is certain, the stepped value is used; within the bound
// of a change of floor (rare, except where a value lies exactly on one) the pixel
// is computed by the double rules themselves.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "platform/raster3d/drawcache.h"
#include "platform/raster3d/pixelrules.h"
#include "platform/raster3d/raster3d.h"
#include "platform/raster3d/spans.h"

namespace raster3d {

namespace {

using namespace rules;

// Vertex positions beyond this many pixels are cut so edge products fit in 64 bits.
constexpr float kMaxCoordinate = 1 << 20;
constexpr int64_t kSubpixel = 16;                       // 28.4 fixed point
constexpr double kRoundoff = 1.0 / 9007199254740992.0;  // half an ulp of 1: 2^-53
constexpr double kFixedOne = 4294967296.0;              // 32.32 fixed point
// Stepped values stay below this so every sum of steps fits in 64 bits.
constexpr double kStepLimit = 1 << 30;
// A bound this wide would send too many pixels to the double rules: step nothing.
constexpr uint32_t kWidestMargin = 1u << 28;

// The pixel a 28.4 coordinate lies in.
int64_t pixelOf(int64_t subpixels) {
  static_assert(kSubpixel == 16);
  return subpixels >> 4;  // an arithmetic shift: the floor of the quotient
}

int64_t floorDiv(int64_t n, int64_t d) {
  const int64_t q = n / d;
  return (n % d != 0 && n < 0) ? q - 1 : q;
}

// The triangle's vertices snapped to 28.4, wound so that the area is positive,
// and its edge functions. Edge i runs from vertex i+1 to i+2 and weighs vertex i.
// Pixels exactly on an edge belong to the triangle only on its top and left
// edges, so neighbours sharing an edge never draw a pixel twice.
struct Setup {
  const Vertex* v[3];
  int64_t X[3];
  int64_t Y[3];
  int64_t dx[3];
  int64_t dy[3];
  int64_t bias[3];
  int64_t area = 0;
  double inverseArea = 0;
  bool flat = false;

  // lrint of the coordinate in 28.4, for finite coordinates: adding and taking
  // away 1.5 * 2^52 rounds a double below 2^51 to the nearest integer, halves to
  // even, as lrint does in the default rounding mode.
  static int64_t snap(float coordinate) {
    const float scaled = std::clamp(coordinate, -kMaxCoordinate, kMaxCoordinate) * kSubpixel;
    constexpr double kRound = 0x1.8p52;
    return static_cast<int64_t>((static_cast<double>(scaled) + kRound) - kRound);
  }

  // False when the triangle draws nothing: not finite, no area, or culled.
  bool init(const Vertex& a, const Vertex& b, const Vertex& c, Cull cull) {
    v[0] = &a;
    v[1] = &b;
    v[2] = &c;
    for (int i = 0; i < 3; ++i) {
      if (!std::isfinite(v[i]->x) || !std::isfinite(v[i]->y)) return false;
      X[i] = snap(v[i]->x);
      Y[i] = snap(v[i]->y);
    }
    area = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
    if (area == 0) return false;
    if ((area > 0 && cull == Cull::Clockwise) || (area < 0 && cull == Cull::CounterClockwise))
      return false;
    if (area < 0) {
      std::swap(v[1], v[2]);
      std::swap(X[1], X[2]);
      std::swap(Y[1], Y[2]);
      area = -area;
    }
    for (int i = 0; i < 3; ++i) {
      const int j = (i + 1) % 3;
      const int k = (i + 2) % 3;
      dx[i] = X[k] - X[j];
      dy[i] = Y[k] - Y[j];
      const bool topLeft = dy[i] < 0 || (dy[i] == 0 && dx[i] > 0);
      bias[i] = topLeft ? 0 : -1;
    }
    inverseArea = 1.0 / static_cast<double>(area);
    flat = v[0]->color == v[1]->color && v[1]->color == v[2]->color;
    return true;
  }

  int64_t edge(int i, int64_t px, int64_t py) const {
    const int j = (i + 1) % 3;
    return dx[i] * (py * kSubpixel + kSubpixel / 2 - Y[j]) -
           dy[i] * (px * kSubpixel + kSubpixel / 2 - X[j]);
  }

  // The values at a pixel centre by the double-precision rules.
  Sample sample(int64_t px, int64_t py) const {
    const double w0 = static_cast<double>(edge(0, px, py)) * inverseArea;
    const double w1 = static_cast<double>(edge(1, px, py)) * inverseArea;
    const double w2 = static_cast<double>(edge(2, px, py)) * inverseArea;
    Sample s;
    s.z = w0 * v[0]->z + w1 * v[1]->z + w2 * v[2]->z;
    const double q = w0 * v[0]->q + w1 * v[1]->q + w2 * v[2]->q;
    if (q > 0) {
      s.u = (w0 * v[0]->u * v[0]->q + w1 * v[1]->u * v[1]->q + w2 * v[2]->u * v[2]->q) / q;
      s.v = (w0 * v[0]->v * v[0]->q + w1 * v[1]->v * v[1]->q + w2 * v[2]->v * v[2]->q) / q;
    } else {
      s.u = w0 * v[0]->u + w1 * v[1]->u + w2 * v[2]->u;
      s.v = w0 * v[0]->v + w1 * v[1]->v + w2 * v[2]->v;
    }
    if (flat) {
      s.color = v[0]->color;
    } else {
      for (int shift = 0; shift < 32; shift += 8)
        s.color |= roundChannel(w0 * channel(v[0]->color, shift) +
                                w1 * channel(v[1]->color, shift) + w2 * channel(v[2]->color, shift))
                   << shift;
    }
    return s;
  }

  // Texture coordinates interpolate without perspective (and so as a plane) when
  // every vertex has the same q, in a range where the double rules keep their
  // relative precision.
  bool affine() const {
    const float q = v[0]->q;
    if (v[1]->q != q || v[2]->q != q) return false;
    const float magnitude = std::fabs(q);
    return q == 0 || (magnitude > 0x1p-100f && magnitude < 0x1p100f);
  }
};

// The columns of each row one edge lets through, stepped row by row in exact
// integers. A pixel centre passes when 16 dy px <= N, where N grows by 16 dx a row.
class EdgeBound {
 public:
  void start(int64_t n, int64_t dy16, int64_t step) {
    m_kind = dy16 > 0 ? 1 : dy16 < 0 ? -1 : 0;
    if (m_kind == 0) {
      m_q = n;
      m_stepQ = step;
      return;
    }
    m_d = dy16 > 0 ? dy16 : -dy16;
    m_q = floorDiv(n, m_d);
    m_r = n - m_q * m_d;
    m_stepQ = floorDiv(step, m_d);
    m_stepR = step - m_stepQ * m_d;
  }
  void next() {
    m_q += m_stepQ;
    if (m_kind == 0) return;
    m_r += m_stepR;
    if (m_r >= m_d) {
      m_r -= m_d;
      ++m_q;
    }
  }
  // Narrows [lo, hi] to the columns this edge lets through on the current row.
  void limit(int64_t* lo, int64_t* hi) const {
    if (m_kind > 0)
      *hi = std::min(*hi, m_q);
    else if (m_kind < 0)
      *lo = std::max(*lo, -m_q);
    else if (m_q < 0)
      *hi = *lo - 1;
  }

  // For an edge that bounds columns: how many of `rows` rows from the current one
  // have a bound of at least c, the bound being floor(N / d) as stepped (the
  // last column of an upper bound, minus the first of a lower one).
  int64_t rowsWithBoundAtLeast(int64_t c, int64_t rows) const {
    // floor((n + k step) / d) >= c exactly when k step >= c d - n. The numerators
    // stay within 2^62 (see EdgeBound's users), so only the product needs care.
    const int64_t n = m_q * m_d + m_r;
    const int64_t step = m_stepQ * m_d + m_stepR;
    const int64_t need = static_cast<int64_t>(static_cast<__int128>(c) * m_d - n);
    if (step > 0) {
      const int64_t from = need <= 0 ? 0 : (need + step - 1) / step;
      return rows - std::min(from, rows);
    }
    if (step < 0) {
      // k (-step) <= -need: k up to floor(-need / -step).
      const int64_t to = floorDiv(-need, -step);
      return std::clamp<int64_t>(to + 1, 0, rows);
    }
    return need <= 0 ? rows : 0;
  }
  bool bindsAbove() const { return m_kind > 0; }

 private:
  int m_kind = 0;  // 1: an upper bound on the column, -1: a lower bound, 0: whole rows
  int64_t m_q = 0;
  int64_t m_r = 0;
  int64_t m_d = 1;
  int64_t m_stepQ = 0;
  int64_t m_stepR = 0;
};

// A value whose floor the pipeline takes, as a plane over the pixel grid in 32.32
// fixed point from the walked area's top-left pixel, with its margin: values
// within the margin of an integer may floor otherwise by the double rules.
struct Plane {
  int64_t row = 0;  // at the left column of the current row
  int64_t stepX = 0;
  int64_t stepY = 0;
  uint32_t margin = 0;

  // a[i]: the value at vertex i. False when the plane cannot be stepped safely.
  bool init(const Setup& s, const double a[3], int64_t left, int64_t top, int64_t width,
            int64_t height) {
    double biggest = 0, sumE = 0, sumX = 0, sumY = 0, absE = 0, absX = 0, absY = 0;
    for (int i = 0; i < 3; ++i) {
      if (!(std::fabs(a[i]) < kStepLimit)) return false;
      biggest = std::max(biggest, std::fabs(a[i]));
      const double e = static_cast<double>(s.edge(i, left, top));
      const double ex = a[i] * static_cast<double>(s.dy[i]);
      const double ey = a[i] * static_cast<double>(s.dx[i]);
      sumE += a[i] * e;
      sumX += ex;
      sumY += ey;
      absE += std::fabs(a[i] * e);
      absX += std::fabs(ex);
      absY += std::fabs(ey);
    }
    const double area = static_cast<double>(s.area);
    // Bounds every value of the plane over the walked area, and so the error of
    // its double coefficients there.
    const double spread = (absE + kSubpixel * (static_cast<double>(width) * absX +
                                               static_cast<double>(height) * absY)) /
                          area;
    if (!(spread < kStepLimit)) return false;
    const double inverse = 1 / area;
    const double gx = -kSubpixel * sumX * inverse;
    const double gy = kSubpixel * sumY * inverse;
    row = std::llrint(sumE * inverse * kFixedOne);
    // The double rules' own rounding, the coefficients' rounding over the area,
    // and the fixed-point rounding of the three coefficients.
    double error = 32 * kRoundoff * (biggest + 256) + 8 * kRoundoff * spread +
                   static_cast<double>(1 + width + height) / kFixedOne;
    // A step within a hair of a whole number is taken as that number, so the
    // fraction stays the same along a row or column; the drift joins the error.
    stepX = snappedStep(gx, width, &error);
    stepY = snappedStep(gy, height, &error);
    const double units = std::ceil(error * kFixedOne) + 1;
    if (!(units < kWidestMargin)) return false;
    margin = static_cast<uint32_t>(units);
    return true;
  }

  int64_t at(int64_t column) const { return row + column * stepX; }

  static int64_t snappedStep(double step, int64_t across, double* error) {
    const double whole = std::nearbyint(step);
    const double drift = std::fabs(step - whole) * static_cast<double>(across);
    if (drift >= 0x1p-12) return std::llrint(step * kFixedOne);
    *error += drift;
    return static_cast<int64_t>(whole) * (int64_t{1} << 32);
  }
  bool wholeStep() const { return (stepX & 0xFFFFFFFF) == 0; }
};

}  // namespace

// Draws one set-up triangle.
class TriangleDrawer {
 public:
  TriangleDrawer(Rasteriser& r, const Setup& s) : m_r(r), m_s(s), m_state(r.m_state) {}

  // Draws the rectangle that this triangle and the fan's other half (a, c, d),
  // sharing its diagonal a-c, make together, in whole rows, when the state suits
  // the span loops. The pixels and statistics are those of the two triangles.
  // False when the rectangle is not such a pair; nothing is drawn then. The key
  // holds the pixel centres it covers in the viewport (none empty); a rectangle
  // drawn as one block leaves its plan for the next one of that key.
  bool drawRectangle(const Vertex& a, const Vertex& b, const Vertex& c, const Vertex& d,
                     const RectangleKey& key, int64_t originX, int64_t originY) {
    const int64_t left = originX + key.left, right = originX + key.right;
    const int64_t top = originY + key.top, bottom = originY + key.bottom;
    m_secondVertices[0] = &a;
    m_secondVertices[1] = &c;
    m_secondVertices[2] = &d;
    m_depth = m_r.usesDepth();
    m_texture = hasTexels(m_state.texture) ? m_state.texture : nullptr;
    m_left = left;
    m_stepped = m_s.affine() && setUpPlanes(left, top, right - left + 1, bottom - top + 1);
    if (!m_stepped || !setUpSpans()) return false;
    // The diagonal splits each row: this triangle takes the columns its diagonal
    // edge lets through, the other the rest.
    int diagonal = 0;
    while (m_s.v[diagonal] != &b) ++diagonal;
    const int32_t count = static_cast<int32_t>(right - left + 1);
    const int32_t rows = static_cast<int32_t>(bottom - top + 1);
    const ColumnRun columns = columnsOfRectangle(count);
    const Plane& pv = m_planes[kV];
    const int64_t texelPitch = m_setup->spans.texels.pitch;
    uint16_t* const out = targetRow(top) + left;
    const int64_t outPitch = m_r.m_target.pitch / 2;
    // Texel rows at whole steps too: one block, as a blit.
    if (columns.first != nullptr && (pv.stepY & 0xFFFFFFFF) == 0 &&
        spans::settled(pv.row, pv.margin)) {
      const int64_t firstRow = pv.row >> 32;
      const int64_t rowStep = pv.stepY >> 32;
      const int64_t lastRow = firstRow + rowStep * (rows - 1);
      const int64_t height = m_setup->spans.texels.height;
      if (firstRow >= 0 && firstRow < height && lastRow >= 0 && lastRow < height) {
        RectanglePlan& plan = m_r.cache().plan;
        plan.key = key;
        plan.setup = m_r.cache().setupCount();
        plan.known = true;
        plan.texelOffset = columns.first + firstRow * texelPitch - m_setup->spans.texels.pixels;
        plan.step = columns.step;
        plan.rowStride = rowStep * texelPitch;
        plan.spans = rectangleSpans(diagonal, top, bottom, left, right);
        m_r.m_stats.spans += static_cast<uint32_t>(plan.spans);
        const spans::Run block{columns.first + firstRow * texelPitch,
                               columns.step,
                               rowStep * texelPitch,
                               out,
                               outPitch,
                               count,
                               rows};
        spans::countRun(m_r.m_stats, m_setup->run(m_setup->spans, block));
        return true;
      }
    }
    // Otherwise columns that hold one texel over several pixels (a magnified
    // texture) are filled a texel at a time.
    const bool texelRuns = columns.first == nullptr && texelRunsOfRectangle(count);
    // The last row drawn from its texel row alone, which later rows from the same
    // texel row copy.
    const uint16_t* copyable = nullptr;
    int64_t copyableTexelRow = -1;
    uint32_t copyableDrawn = 0;
    EdgeBound split;
    startEdge(&split, diagonal, top);
    for (int64_t py = top; py <= bottom; ++py, split.next()) {
      m_y = py;
      splitRow(split, left, right);
      const int64_t tv = pv.row >> 32;
      uint16_t* const outRow = out + (py - top) * outPitch;
      const int64_t texelRow = texelRuns ? texelRowOf(pv) : -1;
      if (texelRow >= 0) {
        const spans::TexelSource& t = m_setup->spans.texels;
        if (copyable != nullptr && texelRow == copyableTexelRow) {
          std::memcpy(outRow, copyable, static_cast<size_t>(count) * 2);
          m_r.m_stats.pixels += copyableDrawn;
        } else {
          const std::vector<spans::TexelRun>& runs = m_r.cache().texelRuns;
          bool alone = false;
          const uint32_t drawn =
              m_setup->texelRuns(m_setup->spans, t.pixels + texelRow * texelPitch, runs.data(),
                                 static_cast<int32_t>(runs.size()), outRow,
                                 static_cast<int32_t>(left), exactAt, this, &alone);
          m_r.m_stats.pixels += drawn;
          copyable = alone ? outRow : nullptr;
          copyableTexelRow = texelRow;
          copyableDrawn = drawn;
        }
      } else if (columns.first != nullptr && spans::settled(pv.row, pv.margin) && tv >= 0 &&
                 tv < m_setup->spans.texels.height) {
        const spans::Run row{columns.first + tv * texelPitch, columns.step, 0, outRow, 0, count, 1};
        spans::countRun(m_r.m_stats, m_setup->run(m_setup->spans, row));
      } else {
        fastSpan(left, right);
      }
      for (int p = 0; p < m_planeCount; ++p) m_planes[p].row += m_planes[p].stepY;
    }
    return true;
  }

  void draw() {
    const Rect box = m_r.bounds();
    const int64_t minX =
        std::max<int64_t>(box.left, std::min({m_s.X[0], m_s.X[1], m_s.X[2]}) / kSubpixel - 1);
    const int64_t maxX =
        std::min<int64_t>(box.right - 1, std::max({m_s.X[0], m_s.X[1], m_s.X[2]}) / kSubpixel + 1);
    const int64_t minY =
        std::max<int64_t>(box.top, std::min({m_s.Y[0], m_s.Y[1], m_s.Y[2]}) / kSubpixel - 1);
    const int64_t maxY =
        std::min<int64_t>(box.bottom - 1, std::max({m_s.Y[0], m_s.Y[1], m_s.Y[2]}) / kSubpixel + 1);
    if (minX > maxX || minY > maxY) return;
    m_left = minX;
    m_depth = m_r.usesDepth();
    m_texture = hasTexels(m_state.texture) ? m_state.texture : nullptr;
    m_stepped = m_s.affine() && setUpPlanes(minX, minY, maxX - minX + 1, maxY - minY + 1);
    const bool fast = m_stepped && setUpSpans();

    EdgeBound edges[3];
    for (int i = 0; i < 3; ++i) startEdge(&edges[i], i, minY);
    for (int64_t py = minY; py <= maxY; ++py) {
      int64_t lo = minX, hi = maxX;
      for (const EdgeBound& e : edges) e.limit(&lo, &hi);
      if (lo <= hi) {
        ++m_r.m_stats.spans;
        m_y = py;
        m_mineFrom = lo;
        m_mineTo = hi;
        if (fast)
          fastSpan(lo, hi);
        else
          generalSpan(lo, hi);
      }
      for (EdgeBound& e : edges) e.next();
      if (m_stepped)
        for (int p = 0; p < m_planeCount; ++p) m_planes[p].row += m_planes[p].stepY;
    }
  }

 private:
  enum PlaneIndex { kU, kV, kZ, kA, kR, kG, kB, kPlanes };

  // Edge i's bound on the columns, from row `top` on.
  void startEdge(EdgeBound* e, int i, int64_t top) const {
    const int j = (i + 1) % 3;
    const int64_t sy = top * kSubpixel + kSubpixel / 2;
    const int64_t n =
        m_s.dx[i] * (sy - m_s.Y[j]) - m_s.dy[i] * (kSubpixel / 2 - m_s.X[j]) + m_s.bias[i];
    e->start(n, kSubpixel * m_s.dy[i], kSubpixel * m_s.dx[i]);
  }

  bool addPlane(int index, double a0, double a1, double a2, int64_t left, int64_t top,
                int64_t width, int64_t height) {
    const double a[3] = {a0, a1, a2};
    m_planeCount = std::max(m_planeCount, index + 1);
    return m_planes[index].init(m_s, a, left, top, width, height);
  }

  bool setUpPlanes(int64_t left, int64_t top, int64_t width, int64_t height) {
    const Vertex* const* v = m_s.v;
    if (m_texture != nullptr) {
      // Point sampling floors u * width; bilinear filtering floors 256 (u * width - 0.5),
      // which gives the left texel, its weight and the point-sampled texel alike.
      const double scale = m_state.bilinear ? 256 : 1;
      const double offset = m_state.bilinear ? -128 : 0;
      const double w = m_texture->width, h = m_texture->height;
      if (!addPlane(kU, scale * (v[0]->u * w) + offset, scale * (v[1]->u * w) + offset,
                    scale * (v[2]->u * w) + offset, left, top, width, height) ||
          !addPlane(kV, scale * (v[0]->v * h) + offset, scale * (v[1]->v * h) + offset,
                    scale * (v[2]->v * h) + offset, left, top, width, height))
        return false;
    }
    if (m_depth && !addPlane(kZ, v[0]->z * 65535.0 + 0.5, v[1]->z * 65535.0 + 0.5,
                             v[2]->z * 65535.0 + 0.5, left, top, width, height))
      return false;
    if (!m_s.flat) {
      for (int c = 0; c < 4; ++c) {
        const int shift = 24 - 8 * c;
        if (!addPlane(kA + c, channel(v[0]->color, shift) + 0.5, channel(v[1]->color, shift) + 0.5,
                      channel(v[2]->color, shift) + 0.5, left, top, width, height))
          return false;
      }
    }
    return true;
  }

  // The fragment at column px of the current row from the stepped planes; false
  // when a value is too near a change of floor to be sure.
  bool steppedFragment(int64_t px, Fragment* f) const {
    const int64_t column = px - m_left;
    if (m_texture != nullptr) {
      const int64_t u = m_planes[kU].at(column);
      const int64_t v = m_planes[kV].at(column);
      if (!spans::settled(u, m_planes[kU].margin) || !spans::settled(v, m_planes[kV].margin))
        return false;
      const int64_t fu = u >> 32, fv = v >> 32;
      if (m_state.bilinear) {
        f->filterU = static_cast<int32_t>(fu >> 8);
        f->filterV = static_cast<int32_t>(fv >> 8);
        f->weightU = static_cast<uint32_t>(fu & 255);
        f->weightV = static_cast<uint32_t>(fv & 255);
        f->texelU = static_cast<int32_t>((fu + 128) >> 8);
        f->texelV = static_cast<int32_t>((fv + 128) >> 8);
      } else {
        f->texelU = static_cast<int32_t>(fu);
        f->texelV = static_cast<int32_t>(fv);
      }
    }
    if (m_depth) {
      const int64_t z = m_planes[kZ].at(column);
      if (!spans::settled(z, m_planes[kZ].margin)) return false;
      f->depth = std::clamp<int64_t>(z >> 32, 0, 65535);
    }
    if (m_s.flat) {
      f->color = m_s.v[0]->color;
    } else {
      f->color = 0;
      for (int c = 0; c < 4; ++c) {
        const int64_t value = m_planes[kA + c].at(column);
        if (!spans::settled(value, m_planes[kA + c].margin)) return false;
        f->color |= static_cast<uint32_t>(std::clamp<int64_t>(value >> 32, 0, 255)) << (24 - 8 * c);
      }
    }
    return true;
  }

  // A pixel by the double rules of the triangle that owns it.
  void exactPixel(int64_t px) {
    const bool mine = px >= m_mineFrom && px <= m_mineTo;
    if (!mine && !m_secondReady) {
      // The other half of a rectangle winds the same way: it is never culled.
      m_second.init(*m_secondVertices[0], *m_secondVertices[1], *m_secondVertices[2], Cull::None);
      m_secondReady = true;
    }
    const Setup& owner = mine ? m_s : m_second;
    m_r.shade(static_cast<int32_t>(px), static_cast<int32_t>(m_y),
              fragmentOf(owner.sample(px, m_y), m_state, m_depth));
  }

  void generalSpan(int64_t lo, int64_t hi) {
    for (int64_t px = lo; px <= hi; ++px) {
      Fragment f;
      if (m_stepped && steppedFragment(px, &f))
        m_r.shade(static_cast<int32_t>(px), static_cast<int32_t>(m_y), f);
      else
        exactPixel(px);
    }
  }

  // Whether the state suits the span loops, and their set-up if so.
  bool setUpSpans() {
    if (m_texture == nullptr || !m_s.flat) return false;
    m_setup = m_r.cache().spanSetup(m_state, m_r.m_target.format, m_depth, m_s.v[0]->color);
    return m_setup != nullptr;
  }

  uint16_t* targetRow(int64_t y) const {
    return reinterpret_cast<uint16_t*>(m_r.m_target.pixels +
                                       y * static_cast<int64_t>(m_r.m_target.pitch));
  }

  // Splits the current row of a rectangle at its diagonal: this triangle's
  // columns, and a span for each triangle with any.
  void splitRow(const EdgeBound& split, int64_t left, int64_t right) {
    int64_t lo = left, hi = right;
    split.limit(&lo, &hi);
    const bool mine = lo <= hi;
    // Mine is [lo, hi]: the other triangle has the columns on the other side.
    const bool theirs = lo > left || hi < right;
    m_r.m_stats.spans += (mine ? 1 : 0) + (theirs ? 1 : 0);
    m_mineFrom = mine ? lo : right + 1;
    m_mineTo = mine ? hi : right;
  }

  // The spans of a rectangle's two triangles: the rows where the diagonal leaves
  // each of them a column.
  int32_t rectangleSpans(int diagonal, int64_t top, int64_t bottom, int64_t left,
                         int64_t right) const {
    EdgeBound split;
    startEdge(&split, diagonal, top);
    const int64_t rows = bottom - top + 1;
    // This triangle has the columns up to the bound, or from minus it.
    const bool above = split.bindsAbove();
    const int64_t mine = split.rowsWithBoundAtLeast(above ? left : -right, rows);
    const int64_t theirs = rows - split.rowsWithBoundAtLeast(above ? right : -left, rows);
    return static_cast<int32_t>(mine + theirs);
  }

  int64_t texelBytes() const {
    const PixelFormat f = m_setup->spans.texels.format;
    return f == PixelFormat::Rgb332 || f == PixelFormat::Pal8 ? 1 : 2;
  }

  // Where a rectangle's texel columns start in row 0 of the texture and their
  // step, when they are the same whole texels on every row; first is null when not.
  struct ColumnRun {
    const uint8_t* first = nullptr;
    int32_t step = 0;
  };
  ColumnRun columnsOfRectangle(int64_t count) const {
    const Plane& pu = m_planes[kU];
    const Plane& pv = m_planes[kV];
    const int64_t u = pu.at(0);
    if (pu.stepY != 0 || pv.stepX != 0 || !pu.wholeStep() || !spans::settled(u, pu.margin))
      return {};
    const int64_t first = u >> 32;
    const int64_t step = pu.stepX >> 32;
    const int64_t last = first + step * (count - 1);
    const int64_t width = m_setup->spans.texels.width;
    if (first < 0 || first >= width || last < 0 || last >= width) return {};
    return {m_setup->spans.texels.pixels + first * texelBytes(), static_cast<int32_t>(step)};
  }

  // The columns of a rectangle as runs of pixels over one texel each, when
  // texture columns follow the x axis alone and there are at least twice as many
  // columns as runs. In the rasteriser's scratch.
  bool texelRunsOfRectangle(int64_t count) {
    const Plane& pu = m_planes[kU];
    const Plane& pv = m_planes[kV];
    if (pu.stepY != 0 || pv.stepX != 0 || pu.stepX >= (int64_t{1} << 31) ||
        -pu.stepX >= (int64_t{1} << 31))
      return false;
    const spans::TexelSource& t = m_setup->spans.texels;
    const int64_t bytes = texelBytes();
    const auto offsetOf = [&](int64_t texel) {
      return static_cast<int32_t>(wrapOrClamp(static_cast<int32_t>(texel), t.width, t.clampU) *
                                  bytes);
    };
    std::vector<spans::TexelRun>& runs = m_r.cache().texelRuns;
    runs.clear();
    int64_t u = pu.at(0);
    int64_t texelRuns = 0;
    for (int64_t i = 0; i < count; ++i, u += pu.stepX) {
      if (spans::settled(u, pu.margin)) {
        const int32_t offset = offsetOf(u >> 32);
        if (!runs.empty() && runs.back().other < 0 && runs.back().offset == offset) {
          ++runs.back().pixels;
        } else {
          runs.push_back({offset, 1, -1});
          ++texelRuns;
        }
        continue;
      }
      // A column whose texel may round either way: the texels on the two sides
      // of the edge it lies on, which the exact rules choose between on every
      // row where they differ.
      const int64_t below = (u - pu.margin) >> 32, above = (u + pu.margin) >> 32;
      if (above != below + 1) return false;
      runs.push_back({offsetOf(below), 1, offsetOf(above)});
    }
    return 2 * texelRuns <= count;
  }

  // The texel row of the current row when the planes say it for certain, or
  // when the two rows its coordinate may round to hold the same texels; -1 when
  // only the exact rules can tell.
  int64_t texelRowOf(const Plane& pv) const {
    const spans::TexelSource& t = m_setup->spans.texels;
    if (spans::settled(pv.row, pv.margin))
      return wrapOrClamp(static_cast<int32_t>(pv.row >> 32), t.height, t.clampV);
    const int64_t below = (pv.row - pv.margin) >> 32, above = (pv.row + pv.margin) >> 32;
    if (above != below + 1) return -1;
    const int64_t first = wrapOrClamp(static_cast<int32_t>(below), t.height, t.clampV);
    const int64_t second = wrapOrClamp(static_cast<int32_t>(above), t.height, t.clampV);
    const size_t rowBytes = static_cast<size_t>(t.width * texelBytes());
    if (first != second &&
        std::memcmp(t.pixels + first * t.pitch, t.pixels + second * t.pitch, rowBytes) != 0)
      return -1;
    return first;
  }

  static void exactAt(void* context, int32_t x) {
    static_cast<TriangleDrawer*>(context)->exactPixel(x);
  }

  void fastSpan(int64_t lo, int64_t hi) {
    const spans::TexelSource& t = m_setup->spans.texels;
    const Plane& pu = m_planes[kU];
    const Plane& pv = m_planes[kV];
    const int64_t u = pu.at(lo - m_left);
    const int64_t v = pv.at(lo - m_left);
    const int32_t count = static_cast<int32_t>(hi - lo + 1);
    uint16_t* out = targetRow(m_y) + lo;
    // Whole steps keep the fractions of a row: one look at its first pixel
    // settles them all, and the texels form a run.
    if (pu.wholeStep() && pv.stepX == 0 && spans::settled(u, pu.margin) &&
        spans::settled(v, pv.margin)) {
      const int64_t first = u >> 32;
      const int64_t step = pu.stepX >> 32;
      const int64_t last = first + step * (count - 1);
      const int64_t tv = v >> 32;
      if (first >= 0 && first < t.width && last >= 0 && last < t.width && tv >= 0 &&
          tv < t.height) {
        const uint8_t* texel = t.pixels + tv * t.pitch + first * texelBytes();
        const spans::Run row{texel, static_cast<int32_t>(step), 0, out, 0, count, 1};
        spans::countRun(m_r.m_stats, m_setup->run(m_setup->spans, row));
        return;
      }
    }
    spans::Stepped at{u, v, pu.stepX, pv.stepX, pu.margin, pv.margin, exactAt, this};
    m_r.m_stats.pixels +=
        m_setup->stepped(m_setup->spans, at, out, static_cast<int32_t>(lo), count);
  }

  Rasteriser& m_r;
  const Setup& m_s;
  // The other half of a rectangle, set up when a pixel of it needs the double rules.
  const Vertex* m_secondVertices[3] = {};
  Setup m_second;
  bool m_secondReady = false;
  const State& m_state;
  const Texture* m_texture = nullptr;
  bool m_depth = false;
  bool m_stepped = false;
  int64_t m_left = 0;
  int64_t m_y = 0;
  // The columns of the current row that belong to the first triangle.
  int64_t m_mineFrom = 0;
  int64_t m_mineTo = -1;
  Plane m_planes[kPlanes];
  int m_planeCount = 0;
  const SpanSetup* m_setup = nullptr;
};

namespace {

// Whether the fan (a, b, c), (a, c, d) is an axis-aligned rectangle on the 28.4
// grid whose texture coordinates follow its sides (u changes only across, v only
// down) with one colour, depth and q: then both triangles interpolate the same
// planes and the rectangle can be drawn in whole rows. Its corners in 28.4 when
// so, and whether b lies beside a on its row (else above or below it).
bool isPlainRectangle(const Vertex* const v[4], int64_t x[4], int64_t y[4], bool* across) {
  for (int i = 0; i < 4; ++i) {
    if (!std::isfinite(v[i]->x) || !std::isfinite(v[i]->y)) return false;
    x[i] = Setup::snap(v[i]->x);
    y[i] = Setup::snap(v[i]->y);
  }
  const Vertex &a = *v[0], &b = *v[1], &c = *v[2], &d = *v[3];
  if (x[0] == x[2] || y[0] == y[2]) return false;
  for (int i = 1; i < 4; ++i)
    if (v[i]->color != a.color || v[i]->z != a.z || v[i]->q != a.q) return false;
  *across = y[1] == y[0];
  if (*across && x[1] == x[2] && x[3] == x[0] && y[3] == y[2])
    return a.u == d.u && b.u == c.u && a.v == b.v && c.v == d.v;
  if (x[1] == x[0] && y[1] == y[2] && y[3] == y[0] && x[3] == x[2])
    return a.u == b.u && c.u == d.u && a.v == d.v && b.v == c.v;
  return false;
}

uint32_t bitsOf(float f) {
  return std::bit_cast<uint32_t>(f);
}

// Whether the vertices lie wholly beyond one side of the box, a pixel or more
// away from its pixel centres: then they cover none of them. (Vertices that are
// not finite draw nothing either way.)
bool wellOutside(const Rect& box, std::initializer_list<const Vertex*> vertices) {
  float left = INFINITY, right = -INFINITY, top = INFINITY, bottom = -INFINITY;
  for (const Vertex* v : vertices) {
    left = std::min(left, v->x), right = std::max(right, v->x);
    top = std::min(top, v->y), bottom = std::max(bottom, v->y);
  }
  return right < static_cast<float>(box.left) - 1 || left > static_cast<float>(box.right) + 1 ||
         bottom < static_cast<float>(box.top) - 1 || top > static_cast<float>(box.bottom) + 1;
}

}  // namespace

void Rasteriser::quad(const Vertex& a, const Vertex& b, const Vertex& c, const Vertex& d) {
  const Rect box = bounds();
  const Vertex* const v[4] = {&a, &b, &c, &d};
  int64_t x[4], y[4];
  bool across = false;
  if (isPlainRectangle(v, x, y, &across)) {
    // The pixel centres it covers inside the box: left and top edges in, right
    // and bottom out, as the two triangles' edges give them.
    const int64_t in = kSubpixel - 1 - kSubpixel / 2;  // first centre at or past an edge
    const int64_t left = std::max<int64_t>(box.left, pixelOf(std::min(x[0], x[2]) + in));
    const int64_t right = std::min<int64_t>(box.right - 1, pixelOf(std::max(x[0], x[2]) + in) - 1);
    const int64_t top = std::max<int64_t>(box.top, pixelOf(std::min(y[0], y[2]) + in));
    const int64_t bottom =
        std::min<int64_t>(box.bottom - 1, pixelOf(std::max(y[0], y[2]) + in) - 1);
    if (left <= right && top <= bottom) {
      const int64_t originX = pixelOf(x[0]), originY = pixelOf(y[0]);
      RectangleKey key;
      key.ax = static_cast<int32_t>(x[0] - originX * kSubpixel);
      key.ay = static_cast<int32_t>(y[0] - originY * kSubpixel);
      key.cx = static_cast<int32_t>(x[2] - originX * kSubpixel);
      key.cy = static_cast<int32_t>(y[2] - originY * kSubpixel);
      key.across = across;
      for (int i = 0; i < 4; ++i) {
        key.u[i] = bitsOf(v[i]->u);
        key.v[i] = bitsOf(v[i]->v);
      }
      key.color = a.color;
      key.z = bitsOf(a.z);
      key.q = bitsOf(a.q);
      key.left = static_cast<int32_t>(left - originX);
      key.right = static_cast<int32_t>(right - originX);
      key.top = static_cast<int32_t>(top - originY);
      key.bottom = static_cast<int32_t>(bottom - originY);
      Setup first;
      if (!drawPlanned(key, originX, originY) &&
          !(first.init(a, b, c, m_state.cull) &&
            TriangleDrawer(*this, first).drawRectangle(a, b, c, d, key, originX, originY))) {
        triangle(a, b, c);
        triangle(a, c, d);
        return;
      }
    }
    // Drawn as the two triangles, or nothing of it in the box.
    m_stats.triangles += 2;
    m_stats.vertices += 6;
    return;
  }
  if (wellOutside(box, {&a, &b, &c, &d})) {
    m_stats.triangles += 2;
    m_stats.vertices += 6;
    return;
  }
  triangle(a, b, c);
  triangle(a, c, d);
}

bool Rasteriser::drawPlanned(const RectangleKey& key, int64_t originX, int64_t originY) {
  if (m_cache == nullptr) return false;
  DrawCache& c = *m_cache;
  const RectanglePlan& plan = c.plan;
  if (!plan.known || !plan.key.sameAs(key) || !hasTexels(m_state.texture)) return false;
  const SpanSetup* setup = c.spanSetup(m_state, m_target.format, usesDepth(), key.color);
  if (setup == nullptr || c.setupCount() != plan.setup) return false;
  uint16_t* out =
      reinterpret_cast<uint16_t*>(m_target.pixels + (originY + key.top) * m_target.pitch) +
      originX + key.left;
  const spans::Run block{m_state.texture->pixels + plan.texelOffset,
                         plan.step,
                         plan.rowStride,
                         out,
                         m_target.pitch / 2,
                         key.right - key.left + 1,
                         key.bottom - key.top + 1};
  m_stats.spans += static_cast<uint32_t>(plan.spans);
  spans::countRun(m_stats, setup->run(setup->spans, block));
  return true;
}

void Rasteriser::triangle(const Vertex& a, const Vertex& b, const Vertex& c) {
  ++m_stats.triangles;
  m_stats.vertices += 3;
  if (wellOutside(bounds(), {&a, &b, &c})) return;
  Setup setup;
  if (!setup.init(a, b, c, m_state.cull)) return;
  TriangleDrawer(*this, setup).draw();
}

}  // namespace raster3d
