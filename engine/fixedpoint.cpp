/*
 * Fixed-point trigonometry for the model code. It uses a sine table scaled by 8192 with a period
 * of 512 entries, and 16-bit angles where 65536 is a full turn. BuildMatrix fills one shared 3×3
 * rotation matrix from three angles, and Transform applies whatever matrix the last BuildMatrix
 * left, so the two must be called in that order. Small float vector helpers sit alongside.
 */
#include "engine/fixedpoint.h"

#include <array>
#include <cmath>
#include <limits>

namespace {

const std::array<int16_t, FixedMath::kSineEntries>& sineTable() {
  static const auto table = [] {
    std::array<int16_t, FixedMath::kSineEntries> t{};
    for (int32_t i = 0; i < FixedMath::kSineEntries; ++i)
      t[size_t(i)] = int16_t(std::lround(8192.0 * std::sin(2.0 * M_PI * i / 512.0)));
    return t;
  }();
  return table;
}

// The matrix is shared by the model code like the span table: one thread draws at
// a time under the editor's drawing mutex.
int32_t theMatrix[9] = {FixedMath::kOne, 0, 0, 0, FixedMath::kOne, 0, 0, 0, FixedMath::kOne};

int32_t mulShift(int64_t a, int64_t b) {
  // Two values with 13 fraction bits multiply into 26 fraction bits, and the shift brings them
  // back: 8192 × 8192 >> 13 = 8192.
  return int32_t((a * b) >> 13);
}

int32_t mulRounded(int32_t entryIndex, int32_t v) {
  // A quarter turn on from the rounded top angle reaches entry 640, one past the
  // table: the table repeats every 512 entries, so wrap there.
  const int64_t entry = FixedMath::SineEntry(entryIndex % 512);
  // Adding 4096 before the shift rounds half up instead of truncating.
  return int32_t((entry * v + 4096) >> 13);
}

}  // namespace

float Vector3f::Dot(const Vector3f& a, const Vector3f& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vector3f Vector3f::Sub(const Vector3f& a, const Vector3f& b) {
  // Gives b minus a: the vector from a to b.
  return {b.x - a.x, b.y - a.y, b.z - a.z};
}

Vector3f Vector3f::FromPoints(const Point3i& p, const Point3i& q) {
  return {float(q.x) - float(p.x), float(q.y) - float(p.y), float(q.z) - float(p.z)};
}

Vector3f Vector3f::Cross(const Vector3f& a, const Vector3f& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Vector3f::Length(const Vector3f& a) {
  return std::sqrt(Dot(a, a));
}

void Vector3f::Normalize(Vector3f& a) {
  const float length = Length(a);
  // A zero vector is left as it is rather than divided by zero.
  if (length == 0.0f) return;
  a = {a.x / length, a.y / length, a.z / length};
}

int32_t FixedMath::SineEntry(int32_t index) {
  return sineTable()[size_t(index)];
}

int32_t FixedMath::Sin(uint16_t angle) {
  // Each table entry covers 128 angle units, so a quarter turn of 16384 reads entry 128, which is
  // 8192.
  return SineEntry(angle / 128);
}

int32_t FixedMath::Cos(uint16_t angle) {
  // Adding 128 entries reads a quarter turn ahead, up to index 639.
  return SineEntry(angle / 128 + 128);
}

int32_t FixedMath::MulSin(uint16_t angle, int32_t v) {
  // Angle 96 reads entry 1, while angle 95 reads entry 0.
  return mulRounded((int32_t(angle) + 32) / 128, v);
}

int32_t FixedMath::MulCos(uint16_t angle, int32_t v) {
  // The offset 16416 is a quarter turn plus the same 32. Angle 0 reads entry 128, so MulCos(0, v)
  // returns v.
  return mulRounded((int32_t(angle) + 16416) / 128, v);
}

int32_t FixedMath::MulHigh(int32_t a, int32_t b) {
  // The top 32 bits of the 64-bit product.
  return int32_t((int64_t(a) * b) >> 32);
}

int32_t FixedMath::MulDiv(int32_t a, int32_t b, int32_t c) {
  // A zero divisor and a quotient that does not fit in 32 bits both give 0.
  if (c == 0) return 0;
  const int64_t quotient = int64_t(a) * b / c;
  if (quotient > std::numeric_limits<int32_t>::max() ||
      quotient < std::numeric_limits<int32_t>::min())
    return 0;
  return int32_t(quotient);
}

int32_t FixedMath::Atan2(int32_t y, int32_t x) {
  // Radians are converted to 65536 per turn: atan2(1, 0) gives 16384, and results lie between
  // -32768 and 32768.
  return int32_t(std::lround(std::atan2(double(y), double(x)) * 65536.0 / (2.0 * M_PI)));
}

void FixedMath::BuildMatrix(const AngleTriple& angles) {
  const int32_t cA = Cos(angles.a), sA = Sin(angles.a);
  const int32_t cB = Cos(angles.b), sB = Sin(angles.b);
  const int32_t cC = Cos(angles.c), sC = Sin(angles.c);
  int32_t* m = theMatrix;
  m[0] = mulShift(cB, cC);
  m[1] = mulShift(mulShift(sA, sB), cC) + mulShift(cA, sC);
  m[2] = mulShift(sA, sC) - mulShift(mulShift(cA, sB), cC);
  m[3] = -mulShift(cB, sC);
  m[4] = mulShift(cA, cC) - mulShift(mulShift(sA, sB), sC);
  m[5] = mulShift(sA, cC) + mulShift(mulShift(cA, sB), sC);
  // This entry is the one sine taken directly, with no product.
  m[6] = sB;
  m[7] = -mulShift(sA, cB);
  m[8] = mulShift(cA, cB);
}

void FixedMath::Transform(const Point3i& in, Point3i& out) {
  const int32_t* m = theMatrix;
  const Point3i p = in;  // in and out may be the same point
  out.x = mulShift(p.x, m[0]) + mulShift(p.y, m[3]) + mulShift(p.z, m[6]);
  // Each output coordinate sums one column of the matrix against the point.
  out.y = mulShift(p.x, m[1]) + mulShift(p.y, m[4]) + mulShift(p.z, m[7]);
  out.z = mulShift(p.x, m[2]) + mulShift(p.y, m[5]) + mulShift(p.z, m[8]);
}

const int32_t* FixedMath::GetMatrix() {
  return theMatrix;
}
