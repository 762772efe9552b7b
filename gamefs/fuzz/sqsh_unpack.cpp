// Fuzz harness: SQSH chunks from damaged archives. Unpack must stay inside the chunk
// it is given and the output it is given, whatever the header claims.
#include "gamefs/squash.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static constexpr uint32_t kOutputLimit = 1 << 20;
  std::vector<uint8_t> chunk(data, data + size);  // Unpack unscrambles in place
  const uint32_t claimed = Squash::GetUnpackedSize(chunk.data(), chunk.size());
  std::vector<uint8_t> output(claimed < kOutputLimit ? claimed : kOutputLimit);
  Squash::Unpack(output.data(), output.size(), chunk.data(), chunk.size());
  Squash::GetPackType(chunk.data(), chunk.size());

  // The LZ77 stream on its own, against a small limit.
  std::vector<uint8_t> expanded(4096);
  Squash::LzExpand(expanded.data(), data, size, uint32_t(expanded.size()));
  return 0;
}
