#pragma once
// Test data for the deflate decoder, its benchmark and the zip builder: sample
// contents, raw deflate streams made by zlib (the reference encoder), a buffer
// source, and a bit writer for hand-built streams.

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "update/zipman/inflater.h"

namespace inflatetest {

enum class Content { Zeros, Text, Random, Mixed };

inline std::vector<uint8_t> makeContent(Content kind, size_t size, uint32_t seed = 7) {
  std::vector<uint8_t> data(size);
  std::mt19937 rng(seed);
  static const char* const words[] = {"metamap ", "bundle ", "resource\n",
                                      "package ", "the ",    "version = \"1.2\";\n",
                                      "server ",  "locator "};
  size_t i = 0;
  auto text = [&](size_t end) {
    while (i < end) {
      const char* w = words[rng() % 8];
      for (size_t k = 0; w[k] != '\0' && i < end; ++k) data[i++] = static_cast<uint8_t>(w[k]);
    }
  };
  auto random = [&](size_t end) {
    while (i < end) data[i++] = static_cast<uint8_t>(rng());
  };
  switch (kind) {
    case Content::Zeros: break;
    case Content::Text: text(size); break;
    case Content::Random: random(size); break;
    case Content::Mixed:
      // Stretches of text, noise, runs and repeats of earlier data, so every block
      // kind and long and short matches appear.
      while (i < size) {
        const size_t end = std::min(size, i + 1 + rng() % 20000);
        switch (rng() % 4) {
          case 0: text(end); break;
          case 1: random(end); break;
          case 2:
            std::fill(data.begin() + i, data.begin() + end, static_cast<uint8_t>(rng()));
            i = end;
            break;
          default:
            if (i < 300) {
              text(end);
              break;
            }
            for (size_t from = i - 1 - rng() % std::min<size_t>(i - 1, 32000); i < end; ++i, ++from)
              data[i] = data[from];
        }
      }
      break;
  }
  return data;
}

// A raw deflate stream (no header or trailer around it), as zip entries hold it.
inline std::vector<uint8_t> deflateRaw(const std::vector<uint8_t>& data, int level,
                                       int strategy = Z_DEFAULT_STRATEGY) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy) != Z_OK) return {};
  std::vector<uint8_t> out(deflateBound(&z, data.size()) + 16);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return rc == Z_STREAM_END ? out : std::vector<uint8_t>{};
}

class BufferSource : public InflateSource {
 public:
  explicit BufferSource(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
  uint32_t readCompressed(uint64_t offset, uint8_t* buffer, uint32_t count) override {
    if (offset >= m_bytes.size()) return 0;
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(count, m_bytes.size() - offset));
    std::memcpy(buffer, m_bytes.data() + offset, n);
    return n;
  }
  size_t size() const { return m_bytes.size(); }

 private:
  std::vector<uint8_t> m_bytes;
};

// Writes deflate bit fields: values least significant bit first, Huffman codes
// most significant bit first.
class BitWriter {
 public:
  void bits(uint32_t value, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) bit((value >> i) & 1);
  }
  void code(uint32_t code, uint32_t length) {
    for (uint32_t i = length; i-- > 0;) bit((code >> i) & 1);
  }
  void alignToByte() {
    while (m_count % 8 != 0) bit(0);
  }
  void byte(uint8_t b) { bits(b, 8); }
  // Fixed-Huffman codes of RFC 1951.
  void fixedLiteral(uint32_t symbol) {
    if (symbol < 144)
      code(0x30 + symbol, 8);
    else if (symbol < 256)
      code(0x190 + symbol - 144, 9);
    else if (symbol < 280)
      code(symbol - 256, 7);
    else
      code(0xC0 + symbol - 280, 8);
  }
  void fixedDistance(uint32_t symbol) { code(symbol, 5); }
  std::vector<uint8_t> bytes() const { return m_bytes; }

 private:
  void bit(uint32_t b) {
    if (m_count % 8 == 0) m_bytes.push_back(0);
    m_bytes.back() |= static_cast<uint8_t>(b << (m_count % 8));
    ++m_count;
  }
  std::vector<uint8_t> m_bytes;
  uint32_t m_count = 0;
};

}  // namespace inflatetest
