#pragma once
// The small geometry kit of the raster code: a fixed-point sine table with the
// trigonometry and rotation matrix built on it, integer points and float vectors.
// Angles are unsigned 16-bit, 65536 steps per turn; table values are in 1/8192.
#include <cstdint>

struct Point3i {
  int32_t x = 0;
  int32_t y = 0;
  int32_t z = 0;
};

struct Vector3f {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  static float Dot(const Vector3f& a, const Vector3f& b);
  // b - a.
  static Vector3f Sub(const Vector3f& a, const Vector3f& b);
  // q - p as floats.
  static Vector3f FromPoints(const Point3i& p, const Point3i& q);
  static Vector3f Cross(const Vector3f& a, const Vector3f& b);
  static float Length(const Vector3f& a);
  // A zero vector has no direction and is left as it is.
  static void Normalize(Vector3f& a);
};

struct AngleTriple {
  uint16_t a = 0;
  uint16_t b = 0;
  uint16_t c = 0;
};

class FixedMath {
 public:
  static constexpr int32_t kSineEntries = 640;  // a turn of 512 plus a quarter turn
  static constexpr int32_t kOne = 8192;

  static int32_t SineEntry(int32_t index);  // index 0 to 639
  static int32_t Sin(uint16_t angle);
  static int32_t Cos(uint16_t angle);
  // The table value rounded to the nearest entry, times v, in v's units.
  static int32_t MulSin(uint16_t angle, int32_t v);
  static int32_t MulCos(uint16_t angle, int32_t v);
  static int32_t MulHigh(int32_t a, int32_t b);
  // a x b / c, truncated; 0 when c is 0 or the quotient does not fit.
  static int32_t MulDiv(int32_t a, int32_t b, int32_t c);
  // -32768 to 32768.
  static int32_t Atan2(int32_t y, int32_t x);

  // The process-wide rotation matrix, M0 to M8 in 1/8192.
  static void BuildMatrix(const AngleTriple& angles);
  static void Transform(const Point3i& in, Point3i& out);
  static const int32_t* GetMatrix();
};
