#pragma once
// The directory of a mounted archive as an in-memory tree, built once from the
// unpacked directory and string table after checking every record. Names are views
// into the string table, which the bundle keeps for its life.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

struct QovaEntry {
  std::string_view name;
  uint32_t dataOffset = 0;
  uint32_t size = 0;
  uint32_t packedSize = 0;
  uint32_t writeTime = 0;
  uint32_t checksum = 0;

  // Bytes the entry occupies in the archive file.
  uint32_t StoredSize() const { return packedSize ? packedSize : size; }
};

struct QovaFolder {
  std::string_view name;
  std::vector<QovaFolder> folders;
  std::vector<QovaEntry> files;
};

// Builds the tree rooted at directory offset 0. Refuses (false): names outside the
// table or a table that does not end in NUL; names that are empty, "." or "..", or
// hold '\' or '/'; arrays that pass the end of the directory; records that overlap
// another record (a node or entry reached twice, cycles, shared subtrees); nesting
// deeper than kMaxDepth; entry data that passes fileSize; packed sizes from 1 to 18.
bool BuildQovaDirectory(std::span<const uint8_t> directory, std::span<const uint8_t> stringTable,
                        uint64_t fileSize, QovaFolder& root);

inline constexpr int kQovaMaxDepth = 128;
