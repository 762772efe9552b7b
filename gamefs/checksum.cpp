#include "gamefs/checksum.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Size of an open file, or -1 when it cannot be determined.
long long fileSize(std::FILE* file) {
  if (std::fseek(file, 0, SEEK_END) != 0) return -1;
  const long long size = std::ftell(file);
  if (size < 0 || std::fseek(file, 0, SEEK_SET) != 0) return -1;
  return size;
}

}  // namespace

void FileFingerprint::ToBytes(uint8_t out[kByteSize]) const {
  StoreLe32(out, size);
  StoreLe32(out + 4, headChecksum);
  StoreLe32(out + 8, tailChecksum);
}

uint32_t Checksum::Compute(const void* data, size_t length) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  // The running bytes depend on the index only modulo 256, and byte-wise addition and
  // exclusive or may be regrouped: whole blocks of 256 are summed sixteen bytes at a
  // time (the index of each byte within its block is the same in every block), the
  // sixteen lanes and the rest added after.
  typedef uint8_t Bytes16 __attribute__((vector_size(16)));
  Bytes16 sums{}, xors{}, indexSums{}, indexXors{};
  size_t i = 0;
  for (; i + 256 <= length; i += 256) {
    Bytes16 index = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    for (size_t part = 0; part < 256; part += 16, index += 16) {
      Bytes16 b;
      std::memcpy(&b, bytes + i + part, sizeof b);
      sums += b;
      xors ^= b;
      indexSums += b ^ index;
      indexXors ^= b + index;
    }
  }
  uint8_t sum = 0, xorAll = 0, indexSum = 0, indexXor = 0;
  for (size_t lane = 0; lane < 16; ++lane) {
    sum = uint8_t(sum + sums[lane]);
    xorAll ^= xors[lane];
    indexSum = uint8_t(indexSum + indexSums[lane]);
    indexXor ^= indexXors[lane];
  }
  for (; i < length; ++i) {
    const uint8_t b = bytes[i];
    const uint8_t k = uint8_t(i);
    sum = uint8_t(sum + b);
    xorAll ^= b;
    indexSum = uint8_t(indexSum + (b ^ k));
    indexXor ^= uint8_t(b + k);
  }
  return uint32_t(sum) | uint32_t(xorAll) << 8 | uint32_t(indexSum) << 16 |
         uint32_t(indexXor) << 24;
}

uint32_t Checksum::ComputeFile(const char* path) {
  // The accumulators depend on the index only modulo 256, so the file is summed in
  // blocks whose size is a multiple of 256 and the partial results combined.
  if (!path) return 0;
  FilePtr file(std::fopen(path, "rb"));
  if (!file) return 0;
  static constexpr size_t kBlock = 65536;
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kBlock]);
  if (!buffer) return 0;
  uint8_t sum = 0, xorAll = 0, indexSum = 0, indexXor = 0;
  for (;;) {
    const size_t got = std::fread(buffer.get(), 1, kBlock, file.get());
    const uint32_t part = Compute(buffer.get(), got);
    sum = uint8_t(sum + uint8_t(part));
    xorAll ^= uint8_t(part >> 8);
    indexSum = uint8_t(indexSum + uint8_t(part >> 16));
    indexXor ^= uint8_t(part >> 24);
    if (got < kBlock) break;
  }
  if (std::ferror(file.get())) return 0;
  return uint32_t(sum) | uint32_t(xorAll) << 8 | uint32_t(indexSum) << 16 |
         uint32_t(indexXor) << 24;
}

bool Checksum::Fingerprint(const char* path, FileFingerprint& out) {
  if (!path) return false;
  FilePtr file(std::fopen(path, "rb"));
  if (!file) return false;
  const long long size = fileSize(file.get());
  if (size < 0) return false;
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kFingerprintBlock]());
  if (!buffer) return false;

  const size_t headWanted = size < (long long)kFingerprintBlock ? size_t(size) : kFingerprintBlock;
  if (std::fread(buffer.get(), 1, headWanted, file.get()) != headWanted) return false;
  out.size = uint32_t(size);
  out.headChecksum = Compute(buffer.get(), kFingerprintBlock);

  // Long files: the tail read of the original lands past the end and gets nothing,
  // so the tail checksum repeats the head checksum. Signatures depend on that.
  if (size >= (long long)kFingerprintBlock) {
    out.tailChecksum = out.headChecksum;
    return true;
  }
  // Short files: the whole file right-aligned after zeros.
  std::memset(buffer.get(), 0, kFingerprintBlock);
  if (std::fseek(file.get(), 0, SEEK_SET) != 0) return false;
  uint8_t* tail = buffer.get() + (kFingerprintBlock - size_t(size));
  if (std::fread(tail, 1, size_t(size), file.get()) != size_t(size)) return false;
  out.tailChecksum = Compute(buffer.get(), kFingerprintBlock);
  return true;
}
