/*
 * Builds the two-level lookup tables that the deflate decoder uses from lists of code lengths, and
 * supplies the shared fixed-Huffman tables. buildInflateTable counts codes per length, refuses
 * over-subscribed sets, assigns canonical codes, and bit-reverses them because the stream is read
 * least significant bit first. It then sizes a sub-table for each root slot whose codes are longer
 * than the root and fills the root and sub-table entries with what symbolEntry makes of each
 * symbol. inflateFixedTables builds the fixed literal/length and distance tables once through
 * buildFixedTables and hands out the same reference to every caller.
 */
#include "update/zipman/inflatetables.h"

#include <algorithm>
#include <array>
#include <new>

namespace {

constexpr uint32_t kMaxCodeBits = 15;
// Bounds count and sizes the per-symbol reversed-code array; the largest alphabet built in this
// file, the fixed literal/length one, has 288 symbols.
constexpr uint32_t kMaxSymbols = 320;
// Caps the root width, and with it the sizes of the per-slot arrays subBits and subStart.
constexpr uint32_t kMaxRootBits = 9;

// Bases and extra bits of the length symbols 257-285 and the distance symbols 0-29.
constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                      15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                      67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistanceBase[30] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Turns a symbol into the entry a lookup returns; bits is the whole code length. For a length
// symbol, op is its extra-bit count and value its base: symbol 265 gives index 8, so op 1 and
// value 11.
InflateEntry symbolEntry(uint32_t symbol, uint32_t length, InflateAlphabet alphabet) {
  InflateEntry e;
  e.bits = static_cast<uint8_t>(length);
  switch (alphabet) {
    case InflateAlphabet::CodeLengths:
      e.op = kInflateOpLiteral;
      e.value = static_cast<uint16_t>(symbol);
      break;
    case InflateAlphabet::LiteralLength:
      if (symbol < 256) {
        e.op = kInflateOpLiteral;
        e.value = static_cast<uint16_t>(symbol);
      } else if (symbol == 256) {
        e.op = kInflateOpEndOfBlock;
      } else if (symbol - 257 < 29) {
        e.op = kLengthExtra[symbol - 257];
        e.value = kLengthBase[symbol - 257];
      } else {
        e.op = kInflateOpInvalid;
      }
      break;
    case InflateAlphabet::Distance:
      if (symbol < 30) {
        e.op = kDistanceExtra[symbol];
        e.value = kDistanceBase[symbol];
      } else {
        e.op = kInflateOpInvalid;
      }
      break;
  }
  return e;
}

// Mirrors the low length bits: code 6 (110) of length 3 becomes 3 (011).
uint32_t reverseBits(uint32_t code, uint32_t length) {
  uint32_t reversed = 0;
  for (uint32_t i = 0; i < length; ++i) {
    reversed = (reversed << 1) | (code & 1);
    code >>= 1;
  }
  return reversed;
}

}  // namespace

int buildInflateTable(const uint8_t* lengths, uint32_t count, InflateAlphabet alphabet,
                      uint32_t rootBits, InflateTable& out) {
  // The work area lives on this call's stack, so builds in several threads never
  // share anything.
  std::array<uint32_t, kMaxCodeBits + 1> lengthCount{};
  if (count > kMaxSymbols) return kInflateTableOverSubscribed;
  uint32_t longest = 0;
  for (uint32_t s = 0; s < count; ++s) {
    // A length above 15 would index past lengthCount.
    if (lengths[s] > kMaxCodeBits) return kInflateTableOverSubscribed;
    ++lengthCount[lengths[s]];
    longest = std::max<uint32_t>(longest, lengths[s]);
  }
  // Unused symbols must not take code space; nextCode also relies on this zero so that the first
  // 1-bit code is 0.
  lengthCount[0] = 0;

  // left counts the code values not yet claimed: it doubles with each extra bit, and the codes of
  // that length are subtracted. Lengths {1,2,2} give 2-1=1, then 2-2=0, so the code is complete; a
  // negative count means more codes than values.
  int64_t left = 1;
  for (uint32_t len = 1; len <= kMaxCodeBits; ++len) {
    left = (left << 1) - lengthCount[len];
    if (left < 0) return kInflateTableOverSubscribed;
  }
  // A lone 1-bit code, or all lengths 0, leaves values unused but is not reported as incomplete.
  const bool incomplete = left > 0 && longest > 1;

  // Canonical codes: shorter codes first, equal lengths in symbol order.
  std::array<uint32_t, kMaxCodeBits + 2> nextCode{};
  // The first code of each length is (first code + count of the previous length) shifted left.
  // Lengths {2,1,3,3} give 0 for length 1, 2 for length 2 and 6 for length 3, so the symbols get
  // 10, 0, 110 and 111.
  for (uint32_t len = 1, code = 0; len <= kMaxCodeBits; ++len) {
    code = (code + lengthCount[len - 1]) << 1;
    nextCode[len] = code;
  }

  // All lengths 0 gives a 1-bit root whose two entries stay invalid.
  const uint32_t root = longest == 0 ? 1 : std::min({rootBits, longest, kMaxRootBits});
  const uint32_t rootSize = 1u << root;
  const uint32_t rootMask = rootSize - 1;
  std::array<uint32_t, kMaxSymbols> reversed{};
  std::array<uint8_t, 1u << kMaxRootBits>
      subBits{};  // width of the sub-table behind each root slot
  for (uint32_t s = 0; s < count; ++s) {
    const uint32_t len = lengths[s];
    if (len == 0) continue;
    // Post-increment hands out consecutive codes to equal lengths in symbol order; the reversal
    // puts a code's first stream bit in the index's low bit.
    reversed[s] = reverseBits(nextCode[len]++, len);
    if (len > root) {
      // A long code's root slot is the low root bits of its reversed code; the sub-table must be
      // as wide as the longest code sharing that slot, minus the root.
      uint8_t& width = subBits[reversed[s] & rootMask];
      width = static_cast<uint8_t>(std::max<uint32_t>(width, len - root));
    }
  }

  // Sub-tables follow the root in slot order, each 2^width entries long.
  uint32_t size = rootSize;
  std::array<uint32_t, 1u << kMaxRootBits> subStart{};
  for (uint32_t slot = 0; slot < rootSize; ++slot) {
    if (subBits[slot] != 0) {
      subStart[slot] = size;
      size += 1u << subBits[slot];
    }
  }
  try {
    // Every entry starts invalid, so code values that no symbol claims decode as
    // kInflateOpInvalid; on failure the table is left empty.
    out.entries.assign(size, InflateEntry{});
  } catch (const std::bad_alloc&) {
    out.entries.clear();
    return kInflateTableOutOfMemory;
  }
  out.rootBits = root;

  for (uint32_t slot = 0; slot < rootSize; ++slot) {
    if (subBits[slot] != 0) {
      InflateEntry& link = out.entries[slot];
      // A link consumes only the root bits; its op carries the sub-table width as 16 + width, and
      // its value the sub-table's start.
      link.op = static_cast<uint8_t>(16 + subBits[slot]);
      link.bits = static_cast<uint8_t>(root);
      link.value = static_cast<uint16_t>(subStart[slot]);
    }
  }
  for (uint32_t s = 0; s < count; ++s) {
    const uint32_t len = lengths[s];
    if (len == 0) continue;
    const InflateEntry e = symbolEntry(s, len, alphabet);
    if (len <= root) {
      // A short code owns every root slot whose low len bits match it, so it repeats with stride
      // 2^len: a 7-bit code under a 9-bit root fills 4 slots.
      for (uint32_t i = reversed[s]; i < rootSize; i += 1u << len) out.entries[i] = e;
    } else {
      const uint32_t slot = reversed[s] & rootMask;
      const uint32_t width = subBits[slot];
      // The bits after the root index the sub-table, and the code repeats wherever its width
      // leaves bits over: with root 9, len 11 and width 3, the stride is 4, so 2 entries are
      // filled.
      for (uint32_t i = reversed[s] >> root; i < (1u << width); i += 1u << (len - root))
        out.entries[subStart[slot] + i] = e;
    }
  }
  return incomplete ? kInflateTableIncomplete : kInflateTableComplete;
}

namespace {

InflateFixedTables buildFixedTables() {
  InflateFixedTables tables;
  uint8_t lengths[288];
  // The fixed literal/length code: 8 bits for 0-143, 9 for 144-255, 7 for 256-279 and 8 for
  // 280-287.
  std::fill(lengths, lengths + 144, 8);
  std::fill(lengths + 144, lengths + 256, 9);
  std::fill(lengths + 256, lengths + 280, 7);
  std::fill(lengths + 280, lengths + 288, 8);
  // A 9-bit root decodes every fixed literal/length code in one lookup.
  const int literal =
      buildInflateTable(lengths, 288, InflateAlphabet::LiteralLength, 9, tables.literalLength);
  std::fill(lengths, lengths + 32, 5);
  // Only 30 of the 32 five-bit values are distances; the two left over stay invalid.
  const int distance =
      buildInflateTable(lengths, 30, InflateAlphabet::Distance, 5, tables.distance);
  // Thirty five-bit codes leave two values unclaimed, so the distance table comes out incomplete
  // and that result is accepted; the literal table must be complete.
  tables.ok = literal == kInflateTableComplete &&
              (distance == kInflateTableComplete || distance == kInflateTableIncomplete);
  return tables;
}

}  // namespace

const InflateFixedTables& inflateFixedTables() {
  // A function-local static is constructed exactly once even when several
  // threads meet their first fixed block at the same time.
  static const InflateFixedTables tables = buildFixedTables();
  return tables;
}
