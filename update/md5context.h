#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The RFC 1321 message digest, used to verify downloaded files.
class Md5Context {
 public:
  using Digest = std::array<uint8_t, 16>;
  static constexpr size_t kTextLength = 32;

  Md5Context() { init(); }

  void init();
  void update(const void* data, size_t length);
  // Pads, finishes and returns the digest; init() starts over.
  Digest final();

  // 32 lower-case hexadecimal digits, two per byte in order, terminated
  // (text holds kTextLength + 1 characters).
  static void toText(const Digest& digest, char* text);

 private:
  void transform(const uint8_t* block);

  uint32_t m_state[4];
  uint64_t m_bytes;
  uint8_t m_buffer[64];
};
