#pragma once

#include <cstdint>
#include <vector>

// Decoding tables of the deflate decoder. A table is looked up with the next
// rootBits bits of the stream (least significant bit first); an entry either
// decodes a symbol or points at a sub-table indexed by the bits after the root.
// Every code of a table is at most two lookups away.

// Operation byte of a table entry.
inline constexpr uint8_t kInflateOpEndOfBlock = 15;
inline constexpr uint8_t kInflateOpLiteral = 16;  // also a code-length symbol
inline constexpr uint8_t kInflateOpInvalid = 99;
// Operations 0 to 13 are the extra bits of a length or distance (value is its
// base); 17 to 31 point at a sub-table of op - 16 index bits starting at value.

struct InflateEntry {
  uint8_t op = kInflateOpInvalid;
  uint8_t bits = 0;    // code length in bits (the whole code, also in sub-tables)
  uint16_t value = 0;  // literal byte, base, or sub-table start
};

struct InflateTable {
  std::vector<InflateEntry> entries;  // root table, then the sub-tables
  uint32_t rootBits = 0;
};

// What the symbols of a table stand for.
enum class InflateAlphabet {
  CodeLengths,    // symbols 0 to 18 of the code-length code
  LiteralLength,  // 0-255 literals, 256 end of block, 257-285 lengths
  Distance,       // 0-29 distances
};

enum InflateBuildResult : int {
  kInflateTableComplete = 0,
  kInflateTableIncomplete = 1,  // some code values unused (a lone 1-bit code counts as complete)
  kInflateTableOverSubscribed = 2,
  kInflateTableOutOfMemory = 3,
};

// Lays out the canonical Huffman code given by lengths[0..count) as a table whose
// root is `rootBits` wide (at most 9; narrower when the longest code is shorter).
// Symbols without a meaning in the alphabet (lengths 286 and 287, distances 30 and
// 31) and unused code values decode as kInflateOpInvalid. All lengths 0 gives a
// table in which every lookup is invalid. An over-subscribed code leaves the table
// unusable. Lengths above 15 count as over-subscribed.
int buildInflateTable(const uint8_t* lengths, uint32_t count, InflateAlphabet alphabet,
                      uint32_t rootBits, InflateTable& out);

// The tables of fixed-Huffman blocks, built on first use and shared read-only by
// every decoder of the process.
struct InflateFixedTables {
  InflateTable literalLength;
  InflateTable distance;
  bool ok = false;
};
const InflateFixedTables& inflateFixedTables();
