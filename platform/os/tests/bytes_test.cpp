/*
 * Tests ByteReader and ByteWriter. Reads are checked in both byte orders, and a failure must be
 * sticky and leave the position where the short read began. Counts far beyond the data must fail
 * without wrapping, and fixed-size string fields are read and written. Writes must read back
 * exactly, and patches must fall wholly inside bytes already written.
 */
#include "platform/os/bytes.h"

#include <gtest/gtest.h>

namespace os {
namespace {

// Each byte holds its offset plus one, so a read's result shows which bytes it took and in what
// order.
const std::vector<uint8_t> kSample = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};

TEST(ByteReader, ReadsBothByteOrders) {
  ByteReader le(kSample);
  EXPECT_EQ(le.u16le(), 0x0201);
  EXPECT_EQ(le.u32le(), 0x06050403u);
  EXPECT_EQ(le.u8(), 0x07);
  EXPECT_EQ(le.remaining(), 1u);

  ByteReader be(kSample);
  EXPECT_EQ(be.u16be(), 0x0102);
  // This reader is at offset 2 after the u16, so it takes 03 04 05 06.
  EXPECT_EQ(be.u32be(), 0x03040506u);
  ByteReader wide(kSample);
  EXPECT_EQ(wide.u64le(), 0x0807060504030201ull);
  EXPECT_TRUE(wide.ok());
  ByteReader wideBe(kSample);
  EXPECT_EQ(wideBe.u64be(), 0x0102030405060708ull);

  const std::vector<uint8_t> negative = {0xFE, 0xFF, 0xFF, 0xFF};
  ByteReader signedReader(negative);
  // FE FF FF FF little-endian is 0xFFFFFFFE, which is -2 as a signed 32-bit value.
  EXPECT_EQ(signedReader.i32le(), -2);
}

TEST(ByteReader, ShortReadFailsWithoutMovingAndStaysFailed) {
  ByteReader r(kSample);
  r.skip(6);
  // Only 2 of the 8 bytes remain after skipping 6, so the 4-byte read gives 0 and the position
  // stays at 6.
  EXPECT_EQ(r.u32le(), 0u);
  EXPECT_TRUE(r.failed());
  EXPECT_EQ(r.position(), 6u);
  // Sticky: even a read that would fit now gives 0, so one check after a whole
  // record is enough.
  EXPECT_EQ(r.u8(), 0u);
  EXPECT_TRUE(r.take(1).empty());
}

TEST(ByteReader, HugeCountsFromDamagedInputFailSafely) {
  // 9 is one past the data, 1 << 32 lies beyond 32 bits, and all ones would wrap any position
  // added to it.
  for (uint64_t count : {uint64_t{9}, uint64_t{1} << 32, ~uint64_t{0}}) {
    ByteReader r(kSample);
    uint8_t sink[8] = {};
    EXPECT_FALSE(r.has(count));
    EXPECT_FALSE(r.bytes(sink, count)) << count;
    EXPECT_TRUE(r.failed());
    ByteReader s(kSample);
    EXPECT_FALSE(s.skip(count));
    ByteReader t(kSample);
    EXPECT_FALSE(t.seek(count));
  }
  ByteReader r(kSample);
  EXPECT_TRUE(r.seek(8));  // the end itself is a valid position
  EXPECT_EQ(r.remaining(), 0u);
  EXPECT_TRUE(r.ok());
}

TEST(ByteReader, FixedStringStopsAtNulOrFieldEnd) {
  const std::vector<uint8_t> data = {'a', 'b', 0, 'z', 'c', 'd', 'e'};
  ByteReader r(data);
  // The field takes all four bytes "ab\0z" but the text stops at the NUL; the next field "cde" has
  // no NUL and ends at its width.
  EXPECT_EQ(r.fixedString(4), "ab");
  EXPECT_EQ(r.fixedString(3), "cde");
  EXPECT_EQ(r.fixedString(1), "");
  EXPECT_TRUE(r.failed());
}

TEST(ByteWriter, WritesWhatTheReaderReadsBack) {
  std::vector<uint8_t> out;
  ByteWriter w(out);
  w.u8(0xAB);
  w.u16le(0x1234);
  w.u16be(0x1234);
  w.u32le(0xDEADBEEF);
  w.u32be(0xDEADBEEF);
  w.u64le(0x0102030405060708ull);
  w.f32le(1.5f);
  w.f32be(-2.25f);
  EXPECT_TRUE(w.fixedString("abc", 5));
  // "abcde" plus its terminator needs 6 bytes.
  EXPECT_FALSE(w.fixedString("abcde", 5));  // no room for the terminator
  ASSERT_EQ(out.size(), 1u + 2 + 2 + 4 + 4 + 8 + 4 + 4 + 5);
  // out[3] is the first byte of the big-endian u16 after u8 and u16le; out[5] is the low byte of
  // the little-endian 0xDEADBEEF.
  EXPECT_EQ(out[3], 0x12);
  EXPECT_EQ(out[5], 0xEF);

  ByteReader r(out);
  EXPECT_EQ(r.u8(), 0xAB);
  EXPECT_EQ(r.u16le(), 0x1234);
  EXPECT_EQ(r.u16be(), 0x1234);
  EXPECT_EQ(r.u32le(), 0xDEADBEEFu);
  EXPECT_EQ(r.u32be(), 0xDEADBEEFu);
  EXPECT_EQ(r.u64le(), 0x0102030405060708ull);
  EXPECT_EQ(r.f32le(), 1.5f);
  EXPECT_EQ(r.f32be(), -2.25f);
  EXPECT_EQ(r.fixedString(5), "abc");
  EXPECT_EQ(r.remaining(), 0u);
  EXPECT_TRUE(r.ok());
}

TEST(ByteWriter, PatchesOnlyInsideWhatWasWritten) {
  std::vector<uint8_t> out;
  ByteWriter w(out);
  w.zeros(6);
  EXPECT_TRUE(w.patchU32le(2, 0x11223344));
  EXPECT_EQ(out, (std::vector<uint8_t>{0, 0, 0x44, 0x33, 0x22, 0x11}));
  EXPECT_TRUE(w.patchU32be(0, 0xA1A2A3A4));
  EXPECT_EQ(out[0], 0xA1);
  EXPECT_TRUE(w.patchU16le(4, 0xBBAA));
  EXPECT_EQ(out[5], 0xBB);
  // Offset 3 plus 4 bytes, and below offset 5 plus 2 bytes, both reach 7, past the 6 written.
  EXPECT_FALSE(w.patchU32le(3, 1));
  EXPECT_FALSE(w.patchU16le(5, 1));
  // An offset of all ones would wrap when its width is added.
  EXPECT_FALSE(w.patchU32le(~size_t{0}, 1));
  EXPECT_EQ(out.size(), 6u);
}

}  // namespace
}  // namespace os
