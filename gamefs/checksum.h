#pragma once
// Fast 32-bit integrity checksums. Archive entries, archive signed parts and the
// framework's checksum hook all use the same byte checksum, so its value is part of
// every stored archive and must never change.
#include <cstddef>
#include <cstdint>

// One little-endian 32-bit word, for the records this unit signs. The unit links
// nothing but Crypto++, so it writes its few words itself.
inline void StoreLe32(uint8_t* out, uint32_t value) {
  out[0] = uint8_t(value);
  out[1] = uint8_t(value >> 8);
  out[2] = uint8_t(value >> 16);
  out[3] = uint8_t(value >> 24);
}

// A cheap fingerprint of a file: its size and checksums of its first 16384 bytes.
// Stored signature files were made from exactly this record, so its quirks stay.
struct FileFingerprint {
  uint32_t size = 0;
  uint32_t headChecksum = 0;
  uint32_t tailChecksum = 0;

  static constexpr size_t kByteSize = 12;
  // The 12 bytes that get signed: the three fields little-endian.
  void ToBytes(uint8_t out[kByteSize]) const;
};

class Checksum {
 public:
  // Four 8-bit accumulators (sum, xor, sum of b^k, xor of b+k with k = i mod 256)
  // packed into one word; 0 for no bytes.
  static uint32_t Compute(const void* data, size_t length);
  // Checksum of a whole file given by its native path; 0 when the file cannot be
  // opened, cannot be read to its end, or is empty.
  static uint32_t ComputeFile(const char* path);
  // Fills the fingerprint of a file; false when it cannot be opened or read.
  static bool Fingerprint(const char* path, FileFingerprint& out);

  static constexpr size_t kFingerprintBlock = 16384;
};
