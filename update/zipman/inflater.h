#pragma once

#include <cstdint>

#include "update/zipman/inflatetables.h"

// Where the decoder gets its compressed bytes: the data of one zip entry, or a
// buffer in tests. Reads are positioned, so several decoders may share one file.
class InflateSource {
 public:
  virtual ~InflateSource() = default;
  // Reads up to `count` bytes starting `offset` bytes into the compressed data.
  // Returns the bytes read; 0 means none could be read.
  virtual uint32_t readCompressed(uint64_t offset, uint8_t* buffer, uint32_t count) = 0;
};

// Decodes a raw deflate stream into a 64 KB circular window, one window at a
// time. A fill may stop in the middle of a block when the window is full and the
// next fill goes on from there, so memory stays fixed for data of any length.
// The window position of a byte is its offset in the data modulo 64 KB, so
// back-references (at most 32 KB) always find their source in it. Stored data may
// instead go straight to the reader's buffer, of which the window keeps what later
// matches and seeks within it need.
class Inflater {
 public:
  static constexpr uint32_t kWindowSize = 65536;
  static constexpr uint32_t kInputSize = 8192;

  Inflater(InflateSource& source, uint64_t compressedSize);
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Back to the first compressed byte.
  void reset();
  // Produces the next window of data, or the rest of a window a stored read left
  // part full. False at the end of the data and when the stream is corrupt or its
  // input runs out before any byte of this fill; the bytes decoded before a fault
  // are produced, and every later fill fails until reset().
  bool fill();
  // Copies up to count bytes of stored blocks straight to out, taking as many
  // consecutive stored blocks as fit; stops before any other kind of block and at
  // a fault. To be called only once every byte produced so far was handed out.
  // Returns the bytes copied; produced() and beforeWindow() then end after them.
  uint32_t readStored(uint8_t* out, uint32_t count);

  const uint8_t* window() const { return m_window; }
  // Bytes of the window produced by the last fill.
  uint32_t produced() const { return m_produced; }
  // Bytes handed out by the fills before the last one.
  uint64_t beforeWindow() const { return m_beforeWindow; }
  bool failed() const { return m_failed; }

 private:
  // The Huffman tables of the block being decoded and a match that a full
  // window interrupted.
  struct DecodeState {
    const InflateTable* literalLength = nullptr;
    const InflateTable* distance = nullptr;
    uint32_t pendingLength = 0;
    uint32_t pendingFrom = 0;
  };

  // Bit input. Bits are taken least significant first. Above `count` the buffer
  // holds either zeros or the very bits of the input bytes that follow, which a
  // later refill puts there again; so a lookup near the end of the data sees
  // zeros where the input has ended, and only consuming them is an error.
  struct Bits {
    uint64_t buffer = 0;
    uint32_t count = 0;
    uint32_t inputPosition = kInputSize;
    uint32_t inputLength = 0;
  };

  enum class Status { BlockEnd, WindowFull, Error };

  bool loadInput(Bits& bits);
  void refill(Bits& bits);
  void refillSlowly(Bits& bits);
  bool take(uint32_t n, uint32_t& value);
  bool resumeBlock();
  bool continueHuffman(DecodeState& state);
  bool startBlock();
  bool startStored();
  bool copyStored();
  // Starts the next block if it is a stored one.
  bool startNextStored();
  // Reads up to count compressed bytes, bypassing the input buffer (which must be
  // empty); 0 when the source has none.
  uint32_t readFromSource(uint8_t* to, uint32_t count);
  // Puts the last of count bytes handed out straight at the window positions of
  // their offsets.
  void keepInWindow(const uint8_t* out, uint32_t count);
  bool startDynamic();
  bool readCodeLengths(uint32_t total, uint8_t* lengths);
  Status decodeCodes(DecodeState& state);

  InflateSource& m_source;
  uint64_t m_compressedSize;
  uint64_t m_consumed = 0;
  Bits m_bits;
  uint32_t m_produced = 0;
  uint64_t m_beforeWindow = 0;
  bool m_lastBlock = false;
  bool m_finished = false;
  bool m_failed = false;
  uint32_t m_storedRemaining = 0;
  DecodeState* m_current = nullptr;
  DecodeState m_dynamic;
  DecodeState m_fixed;
  InflateTable m_dynamicLiteralLength;
  InflateTable m_dynamicDistance;
  InflateTable m_codeLengths;
  uint8_t m_input[kInputSize + 8];
  // The slack after the window takes the 8-byte steps of match copies.
  uint8_t m_window[kWindowSize + 8] = {};
};
