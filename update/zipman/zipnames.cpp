/*
 * Compares, hashes, checks and trims zip entry names. zipNameHash and zipNamesEqual ignore the
 * same things. Names that compare equal hold the same non-separator characters up to case, so they
 * share a hash. The hash may also join names that differ only in where separators fall.
 */
#include "update/zipman/zipnames.h"

#include <array>

#include "platform/os/text.h"

namespace {

std::array<uint32_t, 256> makeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    // Byte-at-a-time table for the reflected CRC-32 that zipNameHash folds names through.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}

}  // namespace

uint32_t zipNameHash(std::string_view name) {
  static const std::array<uint32_t, 256> table = makeCrcTable();
  uint32_t crc = 0xFFFFFFFFu;
  for (const char c : name) {
    // Leaving separators out is what lets every spelling of one name hash alike.
    if (isZipSeparator(c)) continue;
    crc = table[(crc ^ static_cast<uint8_t>(os::asciiLower(c))) & 0xFF] ^ (crc >> 8);
  }
  return ~crc;
}

bool zipNamesEqual(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    // When both names are at a separator, each run is skipped whole, so "a//b" matches "a\b".
    if (isZipSeparator(a[i]) && isZipSeparator(b[j])) {
      while (i < a.size() && isZipSeparator(a[i])) ++i;
      while (j < b.size() && isZipSeparator(b[j])) ++j;
      continue;
    }
    if (os::asciiLower(a[i]) != os::asciiLower(b[j])) return false;
    ++i;
    ++j;
  }
  // Leftover separators are ignored, so "x/" equals "x"; any leftover character means the names
  // differ.
  for (; i < a.size(); ++i)
    if (!isZipSeparator(a[i])) return false;
  for (; j < b.size(); ++j)
    if (!isZipSeparator(b[j])) return false;
  return true;
}

bool wildcardMatch(std::string_view name, std::string_view pattern) {
  return os::globMatchNoCase(pattern, name);
}

bool isSafeEntryName(std::string_view name) {
  if (name.empty() || isZipSeparator(name[0])) return false;
  // A colon as the second character marks a drive prefix, as in "C:x".
  if (name.size() >= 2 && name[1] == ':') return false;
  size_t start = 0;
  // Runs to size inclusive so the last component is checked too: "a/.." fails on its final "..".
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size()) {
      const unsigned char c = static_cast<unsigned char>(name[i]);
      if (c < 0x20 || c == 0x7F) return false;
      if (!isZipSeparator(name[i])) continue;
    }
    const std::string_view component = name.substr(start, i - start);
    if (component == "." || component == "..") return false;
    start = i + 1;
  }
  return true;
}

std::string zipArchiveTitle(std::string_view path) {
  size_t start = path.size();
  while (start > 0 && !isZipSeparator(path[start - 1])) --start;
  const std::string_view name = path.substr(start);
  // "maps\pack.v2.zip" gives "pack.v2"; with no dot rfind returns npos and the whole name is kept.
  return std::string(name.substr(0, name.rfind('.')));
}
