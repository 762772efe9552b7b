/*
 * Checks FixedMath's trigonometry, products and rotation matrix, and Raster's rotations, distance
 * and random helpers, against worked values. Angles are 16-bit: 16384 is a quarter turn and 65536
 * wraps to 0. Sines, cosines and matrix entries are scaled by 8192. BuildMatrix sets a matrix that
 * GetMatrix and Transform then read, so it must be called before them.
 */
#include "engine/fixedpoint.h"
#include "engine/raster.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(FixedMathTest, TableLookupsAndProducts) {
  struct Case {
    const char* what;
    int32_t got;
    int32_t want;
  };
  // Sin(16383) giving entry 127 shows 128 angle units per table entry, with truncation; MulSin
  // instead takes 16352 / 128 = 127.75 to entry 128. Entry 639 equals entry 127, which puts 512
  // entries in a turn, and the table runs past one turn. MulHigh keeps the upper 32 bits of the
  // 64-bit product: 0x40000000 x 8 = 2^33 gives 2. MulDiv gives 0 for a zero divisor and for any
  // quotient outside 32 bits. Atan2 takes y first.
  const Case cases[] = {
      {"Sin(0)", FixedMath::Sin(0), 0},
      {"Sin(16384)", FixedMath::Sin(16384), 8192},
      {"Sin(16383) takes entry 127", FixedMath::Sin(16383), FixedMath::SineEntry(127)},
      {"Cos(0)", FixedMath::Cos(0), 8192},
      {"Cos(32768)", FixedMath::Cos(32768), -8192},
      {"entry 639 is a quarter turn past a full turn", FixedMath::SineEntry(639),
       FixedMath::SineEntry(127)},
      {"MulCos(0, 100)", FixedMath::MulCos(0, 100), 100},
      {"MulSin(16352, 100) rounds up to entry 128", FixedMath::MulSin(16352, 100), 100},
      {"MulSin(49152, 1000)", FixedMath::MulSin(49152, 1000), -1000},
      {"MulCos past the table's end wraps", FixedMath::MulCos(65535, 100), 100},
      {"MulSin(0, -5)", FixedMath::MulSin(0, -5), 0},
      {"MulHigh", FixedMath::MulHigh(0x40000000, 8), 2},
      {"MulHigh of a negative product", FixedMath::MulHigh(-1, 1), -1},
      {"MulDiv(5, 7, 0)", FixedMath::MulDiv(5, 7, 0), 0},
      {"MulDiv keeps the 64-bit product", FixedMath::MulDiv(INT_MAX, 4, 8), INT_MAX / 2},
      {"MulDiv truncates", FixedMath::MulDiv(-7, 3, 2), -10},
      {"MulDiv quotient too large", FixedMath::MulDiv(INT_MAX, 4, 2), 0},
      {"MulDiv INT_MIN / -1", FixedMath::MulDiv(INT_MIN, 1, -1), 0},
      {"Atan2 up", FixedMath::Atan2(1, 0), 16384},
      {"Atan2 back", FixedMath::Atan2(0, -1), 32768},
      {"Atan2 down", FixedMath::Atan2(-1, 0), -16384},
      {"Atan2 of the origin", FixedMath::Atan2(0, 0), 0},
      {"Atan2 diagonal", FixedMath::Atan2(5, 5), 8192},
      {"ApproxDistance", Raster::ApproxDistance(-8, 4), 9},
      {"ApproxDistance quarter by shift", Raster::ApproxDistance(3, 10), 10},
      {"ApproxDistance saturates", Raster::ApproxDistance(INT_MIN, INT_MIN), INT_MAX},
  };
  // ApproxDistance is the larger magnitude plus the smaller one shifted right by 2: (-8, 4) gives
  // 8 + 1 = 9, and (3, 10) gives 10 + 0.
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

// Zero angles give the identity. A quarter turn in the first angle leaves x alone and takes y, z =
// (2, 3) to (-3, 2). Transform gives the same result when input and output are the same point.
TEST(FixedMathTest, MatrixOfAnglesRotatesVectors) {
  Point3i out;
  FixedMath::BuildMatrix({0, 0, 0});
  FixedMath::Transform({1, 2, 3}, out);
  EXPECT_EQ(out.x, 1);
  EXPECT_EQ(out.y, 2);
  EXPECT_EQ(out.z, 3);

  FixedMath::BuildMatrix({16384, 0, 0});
  const int32_t want[9] = {8192, 0, 0, 0, 0, 8192, 0, -8192, 0};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(FixedMath::GetMatrix()[i], want[i]) << "M" << i;
  Point3i p{1, 2, 3};
  FixedMath::Transform(p, p);
  EXPECT_EQ(p.x, 1);
  EXPECT_EQ(p.y, -3);
  EXPECT_EQ(p.z, 2);
}

// A quarter turn takes RotateZ's (100, 0) to (0, 100) and moves RotateY's x into z. Results are
// rounded, since an eighth turn of 100 is 70.71 and gives 71. They also clamp to the int32 range:
// (INT_MAX, INT_MAX) turned an eighth about X gives y 0 and a z of about 1.41 x INT_MAX, stored as
// INT_MAX.
TEST(RasterGeometryTest, IntegerRotations) {
  struct Case {
    void (*rotate)(const Point3i&, Point3i&, uint16_t);
    Point3i in;
    uint16_t angle;
    Point3i want;
  };
  const Case cases[] = {
      {Raster::RotateZ, {100, 0, 5}, 16384, {0, 100, 5}},
      {Raster::RotateZ, {100, 0, 5}, 32768, {-100, 0, 5}},
      {Raster::RotateZ, {100, 0, 5}, 49152, {0, -100, 5}},
      {Raster::RotateX, {7, 100, 0}, 16384, {7, 0, 100}},
      {Raster::RotateY, {100, 9, 0}, 16384, {0, 9, 100}},
      {Raster::RotateY, {100, 9, 0}, 8192, {71, 9, 71}},
      {Raster::RotateX, {1, INT_MAX, INT_MAX}, 8192, {1, 0, INT_MAX}},  // saturates
      {Raster::RotateZ, {-3, 4, 5}, 0, {-3, 4, 5}},
  };
  for (const Case& c : cases) {
    Point3i out;
    c.rotate(c.in, out, c.angle);
    EXPECT_EQ(out.x, c.want.x) << c.angle;
    EXPECT_EQ(out.y, c.want.y) << c.angle;
    EXPECT_EQ(out.z, c.want.z) << c.angle;
  }
}

// Random(n) with n below 2 returns 0 without advancing. At seed 0 the state never moves, and each
// call repeats 2147483647 % 1000. SeedRandom stores a value derived from its argument: 0 stores
// 0x66E29573, and 0x66E29572 gives seed 1. From seed 1 the multiplier 16807 yields 16807, then
// 16807^2 = 282475249, and so on modulo 2^31 - 1. Random(INT_MAX) returns each value whole, since
// each lies below 2^31 - 1.
TEST(RasterGeometryTest, RandomFollowsTheMinimalStandardGenerator) {
  EXPECT_EQ(Raster::Random(1), 0u);
  EXPECT_EQ(Raster::Random(-5), 0u);
  EXPECT_EQ(Raster::GetRandomSeed(), 0u) << "n below 2 leaves the seed";
  EXPECT_EQ(Raster::Random(1000), 2147483647u % 1000) << "an unseeded generator is stuck";
  EXPECT_EQ(Raster::Random(1000), 2147483647u % 1000);

  Raster::SeedRandom(0);
  EXPECT_EQ(Raster::GetRandomSeed(), 0x66E29573u);

  Raster::SeedRandom(0x66E29572);  // seed 1
  const uint32_t sequence[] = {16807, 282475249, 1622650073, 984943658};
  for (uint32_t want : sequence) EXPECT_EQ(Raster::Random(INT_MAX), want);
}

// Sub and FromPoints both give the second argument minus the first: (4, 6, 3) - (1, 2, 3) = (3, 4,
// 0), whose length is 5. The dot product of a and b is 4 + 12 + 9 = 25. Normalize turns (3, 4, 0)
// into (0.6, 0.8, 0) and leaves a zero vector at zero rather than NaN.
TEST(Vector3fTest, Arithmetic) {
  const Vector3f a{1, 2, 3}, b{4, 6, 3};
  const Vector3f d = Vector3f::Sub(a, b);
  EXPECT_EQ(d.x, 3.0f);
  EXPECT_EQ(d.y, 4.0f);
  EXPECT_EQ(d.z, 0.0f);
  EXPECT_EQ(Vector3f::Dot(a, b), 25.0f);
  EXPECT_EQ(Vector3f::Length(d), 5.0f);
  const Vector3f c = Vector3f::Cross({1, 0, 0}, {0, 1, 0});
  EXPECT_EQ(c.z, 1.0f);
  const Vector3f p = Vector3f::FromPoints({1, 1, 1}, {-2, 5, 1});
  EXPECT_EQ(p.x, -3.0f);
  EXPECT_EQ(p.y, 4.0f);

  Vector3f n = d;
  Vector3f::Normalize(n);
  EXPECT_FLOAT_EQ(n.x, 0.6f);
  EXPECT_FLOAT_EQ(n.y, 0.8f);
  Vector3f zero;
  Vector3f::Normalize(zero);
  EXPECT_EQ(zero.x, 0.0f) << "a zero vector stays a number";
}

}  // namespace
