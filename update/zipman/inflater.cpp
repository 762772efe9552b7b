#include "update/zipman/inflater.h"

#include <algorithm>
#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little,
              "the bit input loads eight stream bytes as one little-endian word");

namespace {

constexpr uint32_t kWindowMask = Inflater::kWindowSize - 1;
constexpr uint32_t kMaxLiteralLengthCodes = 286;
constexpr uint32_t kMaxDistanceCodes = 32;
// Order in which a dynamic block lists the lengths of the code-length code.
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                          11, 4,  12, 3, 13, 2, 14, 1, 15};

uint64_t lowBits(uint64_t value, uint32_t n) {
  return value & ((uint64_t{1} << n) - 1);
}

// Copies a match of `length` bytes from `from` to `out` until it is done or the
// window is full; `from` and `length` are left where the copy stopped.
uint32_t copyMatch(uint8_t* window, uint32_t out, uint32_t& from, uint32_t& length) {
  while (length != 0) {
    const uint32_t run =
        std::min({length, Inflater::kWindowSize - out, Inflater::kWindowSize - from});
    const uint32_t distance = out - from;
    if (from < out && distance < run) {
      // The match overlaps the bytes it produces (a run of a short pattern).
      if (distance >= 8) {
        for (uint32_t i = 0; i < run; i += 8) std::memcpy(window + out + i, window + from + i, 8);
      } else {
        for (uint32_t i = 0; i < run; ++i) window[out + i] = window[from + i];
      }
    } else {
      std::memcpy(window + out, window + from, run);
    }
    out += run;
    from = (from + run) & kWindowMask;
    length -= run;
    if (out == Inflater::kWindowSize) break;
  }
  return out;
}

// The common case of a match that neither window position wraps: copied in
// 8-byte steps that may write up to 7 bytes past its end. Those bytes are in the
// window's slack or belong to data 64 KB back, which no distance reaches and the
// decoding overwrites before it is handed out.
void copyWholeMatch(uint8_t* window, uint32_t out, uint32_t from, uint32_t length,
                    uint32_t distance) {
  uint8_t* to = window + out;
  const uint8_t* source = window + from;
  if (distance >= 8) {
    for (uint8_t* const end = to + length; to < end; to += 8, source += 8)
      std::memcpy(to, source, 8);
  } else if (distance == 1) {
    std::memset(to, *source, length);
  } else {
    for (uint32_t i = 0; i < length; ++i) to[i] = source[i];
  }
}

}  // namespace

Inflater::Inflater(InflateSource& source, uint64_t compressedSize)
    : m_source(source), m_compressedSize(compressedSize) {
  reset();
}

void Inflater::reset() {
  m_consumed = 0;
  m_bits = Bits{};
  m_bits.inputPosition = 0;
  m_produced = 0;
  m_beforeWindow = 0;
  m_lastBlock = false;
  m_finished = false;
  m_failed = false;
  m_storedRemaining = 0;
  m_current = nullptr;
  m_dynamic = DecodeState{};
  m_fixed = DecodeState{};
}

bool Inflater::loadInput(Bits& bits) {
  if (m_consumed >= m_compressedSize) return false;
  const uint32_t want =
      static_cast<uint32_t>(std::min<uint64_t>(kInputSize, m_compressedSize - m_consumed));
  const uint32_t got = std::min(want, m_source.readCompressed(m_consumed, m_input, want));
  if (got == 0) return false;
  m_consumed += got;
  bits.inputPosition = 0;
  bits.inputLength = got;
  return true;
}

inline void Inflater::refill(Bits& bits) {
  if (bits.inputLength - bits.inputPosition >= 8) {
    uint64_t word;
    std::memcpy(&word, m_input + bits.inputPosition, 8);
    bits.buffer |= word << bits.count;
    bits.inputPosition += (63 - bits.count) >> 3;
    bits.count |= 56;
    return;
  }
  refillSlowly(bits);
}

// Byte by byte near the end of an input piece, loading the next piece.
void Inflater::refillSlowly(Bits& bits) {
  while (bits.count <= 56) {
    if (bits.inputPosition == bits.inputLength && !loadInput(bits)) return;
    bits.buffer |= uint64_t{m_input[bits.inputPosition++]} << bits.count;
    bits.count += 8;
  }
}

bool Inflater::take(uint32_t n, uint32_t& value) {
  if (m_bits.count < n) refill(m_bits);
  if (m_bits.count < n) return false;
  value = static_cast<uint32_t>(lowBits(m_bits.buffer, n));
  m_bits.buffer >>= n;
  m_bits.count -= n;
  return true;
}

bool Inflater::fill() {
  if (m_failed) return false;
  // A window that a stored read left part full is filled on from its end.
  if (m_produced == kWindowSize) {
    m_beforeWindow += kWindowSize;
    m_produced = 0;
  }
  const uint32_t start = m_produced;
  bool ok = resumeBlock();
  while (ok && m_produced < kWindowSize && !m_finished && m_storedRemaining == 0 &&
         m_current == nullptr)
    ok = startBlock() && (m_storedRemaining == 0 || copyStored());
  if (!ok) {
    // The bytes decoded before the fault are still handed out; the next fill
    // ends the data.
    m_failed = true;
    m_current = nullptr;
    m_storedRemaining = 0;
    return m_produced > start;
  }
  return m_produced > start || !m_finished;
}

uint32_t Inflater::readStored(uint8_t* out, uint32_t count) {
  uint32_t done = 0;
  while (done < count && !m_failed && m_current == nullptr) {
    if (m_storedRemaining == 0 && (m_finished || !startNextStored())) break;
    while (m_storedRemaining > 0 && done < count && m_bits.count >= 8) {
      // Whole bytes already in the bit buffer come before the unread input.
      out[done++] = static_cast<uint8_t>(m_bits.buffer);
      m_bits.buffer >>= 8;
      m_bits.count -= 8;
      --m_storedRemaining;
    }
    if (m_storedRemaining == 0 || done == count) continue;
    // The bit buffer is empty; what sits above its count is input copied
    // directly below, so it must not be merged in again later.
    m_bits.buffer = 0;
    const uint32_t want = std::min(m_storedRemaining, count - done);
    uint32_t got;
    if (m_bits.inputPosition < m_bits.inputLength) {
      got = std::min(want, m_bits.inputLength - m_bits.inputPosition);
      std::memcpy(out + done, m_input + m_bits.inputPosition, got);
      m_bits.inputPosition += got;
    } else {
      got = readFromSource(out + done, want);
      if (got == 0) m_failed = true;
    }
    done += got;
    m_storedRemaining -= got;
  }
  if (m_storedRemaining == 0 && m_current == nullptr) m_finished = m_finished || m_lastBlock;
  keepInWindow(out, done);
  return done;
}

bool Inflater::startNextStored() {
  // Only a stored block is taken here; any other is left for fill().
  if (m_bits.count < 3) refill(m_bits);
  if (m_bits.count < 3 || (m_bits.buffer & 6) != 0) return false;
  if (!startBlock()) {
    m_failed = true;
    return false;
  }
  return true;
}

void Inflater::keepInWindow(const uint8_t* out, uint32_t count) {
  if (count == 0) return;
  // Later matches reach 32 KB back, and a seek within the current window reads
  // it from its start; the rest of what was read is needed nowhere else.
  const uint64_t end = m_beforeWindow + m_produced + count;
  m_beforeWindow = end & ~uint64_t{kWindowMask};
  m_produced = static_cast<uint32_t>(end & kWindowMask);
  const uint32_t keep = std::min(count, std::max(m_produced, kWindowSize / 2));
  const uint8_t* from = out + (count - keep);
  const uint32_t at = static_cast<uint32_t>((end - keep) & kWindowMask);
  const uint32_t first = std::min(keep, kWindowSize - at);
  std::memcpy(m_window + at, from, first);
  std::memcpy(m_window, from + first, keep - first);
}

bool Inflater::resumeBlock() {
  if (m_storedRemaining > 0) return copyStored();
  if (m_current != nullptr) return continueHuffman(*m_current);
  return true;
}

bool Inflater::continueHuffman(DecodeState& state) {
  m_current = &state;
  switch (decodeCodes(state)) {
    case Status::WindowFull: return true;
    case Status::BlockEnd:
      m_current = nullptr;
      m_finished = m_lastBlock;
      return true;
    case Status::Error: break;
  }
  m_current = nullptr;
  return false;
}

bool Inflater::startBlock() {
  uint32_t header;
  if (!take(3, header)) return false;
  m_lastBlock = (header & 1) != 0;
  switch (header >> 1) {
    case 0: return startStored();
    case 1: {
      const InflateFixedTables& tables = inflateFixedTables();
      if (!tables.ok) return false;
      m_fixed = DecodeState{&tables.literalLength, &tables.distance, 0, 0};
      return continueHuffman(m_fixed);
    }
    case 2: return startDynamic() && continueHuffman(m_dynamic);
    default: m_lastBlock = true; return false;
  }
}

bool Inflater::startStored() {
  uint32_t ignored, length, complement;
  if (!take(m_bits.count & 7, ignored) || !take(16, length) || !take(16, complement)) return false;
  if ((length ^ 0xFFFF) != complement) return false;
  m_storedRemaining = length;
  if (length == 0) m_finished = m_lastBlock;
  return true;
}

bool Inflater::copyStored() {
  while (m_storedRemaining > 0 && m_produced < kWindowSize) {
    if (m_bits.count >= 8) {
      // Whole bytes already in the bit buffer come before the unread input.
      m_window[m_produced++] = static_cast<uint8_t>(m_bits.buffer);
      m_bits.buffer >>= 8;
      m_bits.count -= 8;
      --m_storedRemaining;
      continue;
    }
    // The bit buffer is empty; what sits above its count is input copied directly
    // below, so it must not be merged in again later.
    m_bits.buffer = 0;
    if (m_bits.inputPosition == m_bits.inputLength) {
      // Nothing of the block is buffered: it goes from the source straight into
      // the window, without passing through the input buffer.
      const uint32_t got = readFromSource(m_window + m_produced,
                                          std::min(m_storedRemaining, kWindowSize - m_produced));
      if (got == 0) return false;
      m_produced += got;
      m_storedRemaining -= got;
      continue;
    }
    const uint32_t run = std::min(
        {m_storedRemaining, kWindowSize - m_produced, m_bits.inputLength - m_bits.inputPosition});
    std::memcpy(m_window + m_produced, m_input + m_bits.inputPosition, run);
    m_bits.inputPosition += run;
    m_produced += run;
    m_storedRemaining -= run;
  }
  if (m_storedRemaining == 0) m_finished = m_lastBlock;
  return true;
}

uint32_t Inflater::readFromSource(uint8_t* to, uint32_t count) {
  const uint32_t want =
      static_cast<uint32_t>(std::min<uint64_t>(count, m_compressedSize - m_consumed));
  const uint32_t got =
      want == 0 ? 0 : std::min(want, m_source.readCompressed(m_consumed, to, want));
  m_consumed += got;
  return got;
}

bool Inflater::startDynamic() {
  uint32_t literalCount, distanceCount, codeLengthCount;
  if (!take(5, literalCount) || !take(5, distanceCount) || !take(4, codeLengthCount)) return false;
  literalCount += 257;
  distanceCount += 1;
  codeLengthCount += 4;
  if (literalCount > kMaxLiteralLengthCodes || distanceCount > kMaxDistanceCodes) return false;

  uint8_t codeLengthLengths[19] = {};
  for (uint32_t i = 0; i < codeLengthCount; ++i) {
    uint32_t length;
    if (!take(3, length)) return false;
    codeLengthLengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(length);
  }
  if (buildInflateTable(codeLengthLengths, 19, InflateAlphabet::CodeLengths, 7, m_codeLengths) !=
      kInflateTableComplete)
    return false;

  uint8_t lengths[kMaxLiteralLengthCodes + kMaxDistanceCodes];
  if (!readCodeLengths(literalCount + distanceCount, lengths)) return false;
  if (buildInflateTable(lengths, literalCount, InflateAlphabet::LiteralLength, 9,
                        m_dynamicLiteralLength) != kInflateTableComplete ||
      buildInflateTable(lengths + literalCount, distanceCount, InflateAlphabet::Distance, 6,
                        m_dynamicDistance) != kInflateTableComplete)
    return false;
  m_dynamic = DecodeState{&m_dynamicLiteralLength, &m_dynamicDistance, 0, 0};
  return true;
}

bool Inflater::readCodeLengths(uint32_t total, uint8_t* lengths) {
  const InflateEntry* table = m_codeLengths.entries.data();
  const uint32_t root = m_codeLengths.rootBits;
  uint8_t previous = 0;
  uint32_t i = 0;
  while (i < total) {
    if (m_bits.count < 7) refill(m_bits);
    const InflateEntry e = table[lowBits(m_bits.buffer, root)];
    if (e.op != kInflateOpLiteral || e.bits > m_bits.count) return false;
    m_bits.buffer >>= e.bits;
    m_bits.count -= e.bits;
    if (e.value < 16) {
      previous = static_cast<uint8_t>(e.value);
      lengths[i++] = previous;
      continue;
    }
    uint32_t repeat;
    if (e.value == 16) {
      if (!take(2, repeat)) return false;
      repeat += 3;
    } else {
      if (!take(e.value == 17 ? 3 : 7, repeat)) return false;
      repeat += e.value == 17 ? 3 : 11;
      previous = 0;
    }
    if (repeat > total - i) return false;
    std::fill(lengths + i, lengths + i + repeat, previous);
    i += repeat;
  }
  return true;
}

Inflater::Status Inflater::decodeCodes(DecodeState& state) {
  // The hot loop works on local copies: stores into the window could otherwise
  // alias every member and force reloads after each byte.
  Bits bits = m_bits;
  uint32_t out = m_produced;
  uint8_t* const window = m_window;
  const InflateEntry* const literals = state.literalLength->entries.data();
  const uint32_t literalRoot = state.literalLength->rootBits;
  const InflateEntry* const distances = state.distance->entries.data();
  const uint32_t distanceRoot = state.distance->rootBits;
  uint32_t length = state.pendingLength;
  uint32_t from = state.pendingFrom;
  Status status = Status::Error;

  for (;;) {
    if (length != 0) {
      out = copyMatch(window, out, from, length);
      if (out == kWindowSize) {
        status = Status::WindowFull;
        break;
      }
    }
    // 48 bits hold the longest length code with its extra bits and distance.
    if (bits.count < 48) refill(bits);
    InflateEntry e = literals[lowBits(bits.buffer, literalRoot)];
    if (e.op > kInflateOpLiteral) {
      if (e.op == kInflateOpInvalid) break;
      e = literals[e.value + lowBits(bits.buffer >> literalRoot, e.op - 16u)];
    }
    if (e.op == kInflateOpInvalid || e.bits > bits.count) break;
    bits.buffer >>= e.bits;
    bits.count -= e.bits;
    if (e.op == kInflateOpLiteral) {
      window[out++] = static_cast<uint8_t>(e.value);
      if (out == kWindowSize) {
        status = Status::WindowFull;
        break;
      }
      continue;
    }
    if (e.op == kInflateOpEndOfBlock) {
      status = Status::BlockEnd;
      break;
    }
    if (e.op > bits.count) break;
    length = e.value + static_cast<uint32_t>(lowBits(bits.buffer, e.op));
    bits.buffer >>= e.op;
    bits.count -= e.op;

    InflateEntry d = distances[lowBits(bits.buffer, distanceRoot)];
    if (d.op > kInflateOpLiteral && d.op != kInflateOpInvalid)
      d = distances[d.value + lowBits(bits.buffer >> distanceRoot, d.op - 16u)];
    if (d.op > 13 || d.bits + uint32_t{d.op} > bits.count) break;
    bits.buffer >>= d.bits;
    bits.count -= d.bits;
    const uint32_t distance = d.value + static_cast<uint32_t>(lowBits(bits.buffer, d.op));
    bits.buffer >>= d.op;
    bits.count -= d.op;
    // A distance reaching before the first byte of the data would hand out
    // whatever an earlier use of the window left there.
    if (distance > m_beforeWindow + out) break;
    from = (out - distance) & kWindowMask;
    if (out + length <= kWindowSize && from + length <= kWindowSize) {
      copyWholeMatch(window, out, from, length, distance);
      out += length;
      length = 0;
      if (out == kWindowSize) {
        status = Status::WindowFull;
        break;
      }
    }
  }

  m_bits = bits;
  m_produced = out;
  state.pendingLength = status == Status::WindowFull ? length : 0;
  state.pendingFrom = from;
  return status;
}
