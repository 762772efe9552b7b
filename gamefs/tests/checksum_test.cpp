/*
 * Tests the four-byte checksum in three ways: Compute against fixed values and against a
 * one-byte-at-a-time reference, ComputeFile against Compute on the same bytes, and Fingerprint's
 * size, head and tail checksums and their byte layout. The reference packs four running values,
 * each modulo 256, into bytes 0 to 3: the plain sum, the xor, the sum of each byte xor its index,
 * and the xor of each byte plus its index. So {5} gives 0x05050505.
 */
#include "gamefs/checksum.h"

#include "testsupport/gamefsfiles.h"

#include <gtest/gtest.h>

using namespace gamefstest;

TEST(Checksum, ComputeGivesTheKnownValues) {
  struct Case {
    std::vector<uint8_t> bytes;
    uint32_t expected;
  };
  // {0, 0} gives 0x01010000: only the second byte, at index 1, adds 0 ^ 1 = 1 to byte 2 and xors 0
  // + 1 = 1 into byte 3.
  const Case cases[] = {
      {{}, 0},
      {{'a', 'b', 'c'}, 0x67256026},
      {{5}, 0x05050505},
      {{0, 0}, 0x01010000},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Checksum::Compute(c.bytes.data(), c.bytes.size()), c.expected);
}

TEST(Checksum, IndexWrapsEvery256Bytes) {
  // With k = i mod 256, byte 256 counts like byte 0: 257 zero bytes differ from 256
  // zero bytes only in the terms of that one extra byte.
  std::vector<uint8_t> zeros(257, 0);
  const uint32_t sum256 = Checksum::Compute(zeros.data(), 256);
  // Byte 2 would match as well: 0 + 1 + ... + 255 is 32640, which is 128 modulo 256, and the extra
  // term adds 0.
  const uint32_t sum257 = Checksum::Compute(zeros.data(), 257);
  // The plain sum and the xor of zero bytes are both zero.
  EXPECT_EQ(sum256 & 0xFFFF, 0u);
  // byte 3 is the xor of 0..255, which is 0; one more k = 0 keeps it 0.
  EXPECT_EQ(sum257 >> 24, sum256 >> 24);
}

TEST(Checksum, BlocksOf256AndTheirTailGiveTheByteByByteSums) {
  // The four running bytes as defined, one byte at a time.
  const auto definition = [](const uint8_t* bytes, size_t length) {
    uint8_t sum = 0, xorAll = 0, indexSum = 0, indexXor = 0;
    for (size_t i = 0; i < length; ++i) {
      sum = uint8_t(sum + bytes[i]);
      xorAll ^= bytes[i];
      indexSum = uint8_t(indexSum + (bytes[i] ^ uint8_t(i)));
      indexXor ^= uint8_t(bytes[i] + uint8_t(i));
    }
    return uint32_t(sum) | uint32_t(xorAll) << 8 | uint32_t(indexSum) << 16 |
           uint32_t(indexXor) << 24;
  };
  const auto bytes = noise(70000, 3);
  // Lengths on both sides of multiples of 256, read from aligned and unaligned offsets, check the
  // blocks of 256 and their tail against the reference.
  for (const size_t length : {1u, 31u, 255u, 256u, 257u, 512u, 1000u, 65539u})
    for (const size_t offset : {0u, 1u, 13u})
      EXPECT_EQ(Checksum::Compute(bytes.data() + offset, length),
                definition(bytes.data() + offset, length))
          << length << " from " << offset;
}

TEST(Checksum, ComputeFileMatchesComputeAcrossBlocks) {
  TempFolder folder;
  const auto bytes = noise(200003, 7);  // more than one read block, odd tail
  writeBytes(folder / "data.bin", bytes);
  EXPECT_EQ(Checksum::ComputeFile((folder / "data.bin").c_str()),
            Checksum::Compute(bytes.data(), bytes.size()));

  // An empty file, a missing file and a null path all give 0, the checksum of no bytes.
  writeBytes(folder / "empty.bin", {});
  EXPECT_EQ(Checksum::ComputeFile((folder / "empty.bin").c_str()), 0u);
  EXPECT_EQ(Checksum::ComputeFile((folder / "missing.bin").c_str()), 0u);
  EXPECT_EQ(Checksum::ComputeFile(nullptr), 0u);
}

TEST(Checksum, FingerprintOfLongFileRepeatsTheHeadChecksum) {
  TempFolder folder;
  const auto bytes = noise(20000, 3);
  writeBytes(folder / "long.bin", bytes);
  FileFingerprint print;
  ASSERT_TRUE(Checksum::Fingerprint((folder / "long.bin").c_str(), print));
  EXPECT_EQ(print.size, 20000u);
  // Only the first kFingerprintBlock bytes enter the head checksum, and for this file the test
  // expects the tail checksum to equal it.
  EXPECT_EQ(print.headChecksum, Checksum::Compute(bytes.data(), Checksum::kFingerprintBlock));
  EXPECT_EQ(print.tailChecksum, print.headChecksum);
}

TEST(Checksum, FingerprintOfShortFilePadsHeadAfterAndTailBefore) {
  TempFolder folder;
  const auto bytes = bytesOf("0123456789");
  writeBytes(folder / "short.bin", bytes);
  FileFingerprint print;
  ASSERT_TRUE(Checksum::Fingerprint((folder / "short.bin").c_str(), print));

  // A short file is zero-padded to a full block: after its bytes for the head, and before them for
  // the tail.
  std::vector<uint8_t> head(Checksum::kFingerprintBlock, 0), tail(Checksum::kFingerprintBlock, 0);
  std::copy(bytes.begin(), bytes.end(), head.begin());
  std::copy(bytes.begin(), bytes.end(), tail.end() - 10);
  EXPECT_EQ(print.size, 10u);
  EXPECT_EQ(print.headChecksum, Checksum::Compute(head.data(), head.size()));
  EXPECT_EQ(print.tailChecksum, Checksum::Compute(tail.data(), tail.size()));
  // The same bytes at other positions change the index terms, so the head and tail checksums
  // differ.
  EXPECT_NE(print.headChecksum, print.tailChecksum);

  EXPECT_FALSE(Checksum::Fingerprint((folder / "missing").c_str(), print));
}

TEST(Checksum, FingerprintBytesAreLittleEndianFields) {
  FileFingerprint print;
  print.size = 0x04030201;
  print.headChecksum = 0x08070605;
  print.tailChecksum = 0x0C0B0A09;
  uint8_t bytes[FileFingerprint::kByteSize];
  print.ToBytes(bytes);
  // Size, head and tail are written in that order, each least significant byte first.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(bytes[i], i + 1);
}
