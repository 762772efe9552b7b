#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "update/nyrastream.h"

// A metamap text held in memory, read as the builder reads its stream: for
// texts that do not come from a file (generated metamaps, tests, fuzzing).
// A stream may claim a size that is not there, to stand for a damaged source.
class NyraTextStream : public NyraStream {
 public:
  explicit NyraTextStream(std::string text, int64_t claimedSize = -1)
      : m_text(std::move(text)), m_size(claimedSize < 0 ? int64_t(m_text.size()) : claimedSize) {}

  int close() override { return 0; }
  int64_t size() override { return m_size; }
  bool isOpen() const override { return true; }
  bool open(const char*, OpenMode) override { return true; }
  int read(void* buffer, int count) override {
    if (count < 0) return -1;
    const size_t n = std::min(size_t(count), m_text.size() - m_position);
    std::memcpy(buffer, m_text.data() + m_position, n);
    m_position += n;
    return int(n);
  }
  int64_t seek(int64_t offset, int origin) override {
    const int64_t base = origin == kFromStart     ? 0
                         : origin == kFromCurrent ? int64_t(m_position)
                                                  : -1;
    if (base < 0 || base + offset < 0 || base + offset > int64_t(m_text.size())) return -1;
    m_position = size_t(base + offset);
    return int64_t(m_position);
  }
  int write(const void*, int) override { return 0; }

 private:
  std::string m_text;
  int64_t m_size;
  size_t m_position = 0;
};
