// The random generator, the distance estimate and the integer rotations.
#include "engine/raster.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

// One generator for the process; only the drawing thread uses it, so it needs no lock.
uint32_t theRandomSeed = 0;

// Points near the 32-bit limits may turn past them: the result saturates.
int32_t toInt32(double value) {
  return int32_t(std::lround(std::clamp(value, double(INT32_MIN), double(INT32_MAX))));
}

// (a, b) turned by the angle read as signed 16-bit, each to the nearest integer.
void rotatePair(int32_t a, int32_t b, uint16_t angle, int32_t& outA, int32_t& outB) {
  if (angle == 0) {
    outA = a;
    outB = b;
    return;
  }
  const double radians = double(int16_t(angle)) * 2.0 * M_PI / 65536.0;
  const double c = std::cos(radians), s = std::sin(radians);
  outA = toInt32(a * c - b * s);
  outB = toInt32(b * c + a * s);
}

}  // namespace

uint32_t Raster::Random(int32_t n) {
  if (n < 2) return 0;
  uint64_t next = uint64_t(theRandomSeed) * 16807u % 2147483647u;
  theRandomSeed = next == 0 ? 2147483647u : uint32_t(next);
  return theRandomSeed % uint32_t(n);
}

void Raster::SeedRandom(uint32_t x) {
  theRandomSeed = (x ^ 0x66E29572u) | 1u;
}

uint32_t Raster::GetRandomSeed() {
  return theRandomSeed;
}

int32_t Raster::ApproxDistance(int32_t dx, int32_t dy) {
  const int64_t ax = std::llabs(int64_t(dx)), ay = std::llabs(int64_t(dy));
  const int64_t sum = std::max(ax, ay) + (std::min(ax, ay) >> 2);
  return int32_t(std::min<int64_t>(sum, INT32_MAX));
}

void Raster::RotateX(const Point3i& in, Point3i& out, uint16_t angle) {
  const Point3i p = in;
  out.x = p.x;
  rotatePair(p.y, p.z, angle, out.y, out.z);
}

void Raster::RotateY(const Point3i& in, Point3i& out, uint16_t angle) {
  const Point3i p = in;
  out.y = p.y;
  rotatePair(p.x, p.z, angle, out.x, out.z);
}

void Raster::RotateZ(const Point3i& in, Point3i& out, uint16_t angle) {
  const Point3i p = in;
  out.z = p.z;
  rotatePair(p.x, p.y, angle, out.x, out.y);
}
