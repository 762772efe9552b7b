/*
 * Implements the checked readers and writers one byte at a time with shifts, so results are the
 * same on any host byte order and need no alignment. Every ByteReader read goes through need,
 * which checks the room left, advances the position and sets the sticky failure flag; the typed
 * reads decode its pointer or answer 0. ByteWriter appends through the store helpers and patches
 * earlier fields in place after a range check. Floats move as their bit patterns.
 */
#include "platform/os/bytes.h"

#include <cstring>

namespace os {

namespace {

template <typename T>
T loadLittle(const uint8_t* p) {
  T v = 0;
  // Byte i lands at bits 8*i, so bytes 34 12 give 0x1234.
  for (size_t i = 0; i < sizeof(T); ++i) v |= static_cast<T>(p[i]) << (8 * i);
  return v;
}

template <typename T>
T loadBig(const uint8_t* p) {
  T v = 0;
  // Each step shifts earlier bytes up, so bytes 12 34 give 0x1234; the cast trims the int
  // promotion back to T.
  for (size_t i = 0; i < sizeof(T); ++i) v = static_cast<T>((v << 8) | p[i]);
  return v;
}

template <typename T>
void storeLittle(uint8_t* p, T v) {
  for (size_t i = 0; i < sizeof(T); ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

template <typename T>
void storeBig(uint8_t* p, T v) {
  for (size_t i = 0; i < sizeof(T); ++i)
    p[i] = static_cast<uint8_t>(v >> (8 * (sizeof(T) - 1 - i)));
}

template <typename T>
void appendLittle(std::vector<uint8_t>& out, T v) {
  uint8_t b[sizeof(T)];
  storeLittle(b, v);
  out.insert(out.end(), b, b + sizeof(T));
}

template <typename T>
void appendBig(std::vector<uint8_t>& out, T v) {
  uint8_t b[sizeof(T)];
  storeBig(b, v);
  out.insert(out.end(), b, b + sizeof(T));
}

template <typename T>
bool patchAt(std::vector<uint8_t>& out, size_t offset, T v, bool bigEndian) {
  // Two tests keep offset + sizeof(T) from overflowing; with size 10, offset 7 and a 4-byte field,
  // 3 bytes remain and the patch fails.
  if (offset > out.size() || out.size() - offset < sizeof(T)) return false;
  if (bigEndian)
    storeBig(out.data() + offset, v);
  else
    storeLittle(out.data() + offset, v);
  return true;
}

template <typename To, typename From>
To bitCast(From v) {
  static_assert(sizeof(To) == sizeof(From));
  To out;
  std::memcpy(&out, &v, sizeof out);
  return out;
}

}  // namespace

const uint8_t* ByteReader::need(uint64_t count) {
  // Once failed, every later read fails even if it would fit, and the position stays put.
  if (m_failed || !has(count)) {
    m_failed = true;
    return nullptr;
  }
  const uint8_t* p = m_data.data() + m_pos;
  // has() already bounded count by remaining(), so this narrowing is exact.
  m_pos += static_cast<size_t>(count);
  return p;
}

bool ByteReader::seek(uint64_t offset) {
  // An offset equal to the size is allowed and leaves nothing remaining.
  if (m_failed || offset > m_data.size()) {
    m_failed = true;
    return false;
  }
  m_pos = static_cast<size_t>(offset);
  return true;
}

bool ByteReader::skip(uint64_t count) {
  return need(count) != nullptr;
}

uint8_t ByteReader::u8() {
  const uint8_t* p = need(1);
  return p ? *p : 0;
}

uint16_t ByteReader::u16le() {
  const uint8_t* p = need(2);
  return p ? loadLittle<uint16_t>(p) : 0;
}

uint16_t ByteReader::u16be() {
  const uint8_t* p = need(2);
  return p ? loadBig<uint16_t>(p) : 0;
}

uint32_t ByteReader::u32le() {
  const uint8_t* p = need(4);
  return p ? loadLittle<uint32_t>(p) : 0;
}

uint32_t ByteReader::u32be() {
  const uint8_t* p = need(4);
  return p ? loadBig<uint32_t>(p) : 0;
}

uint64_t ByteReader::u64le() {
  const uint8_t* p = need(8);
  return p ? loadLittle<uint64_t>(p) : 0;
}

uint64_t ByteReader::u64be() {
  const uint8_t* p = need(8);
  return p ? loadBig<uint64_t>(p) : 0;
}

float ByteReader::f32le() {
  return bitCast<float>(u32le());
}
float ByteReader::f32be() {
  return bitCast<float>(u32be());
}
double ByteReader::f64le() {
  return bitCast<double>(u64le());
}

bool ByteReader::bytes(void* out, uint64_t count) {
  const uint8_t* p = need(count);
  if (!p) return false;
  // A zero count succeeds without touching out.
  if (count) std::memcpy(out, p, static_cast<size_t>(count));
  return true;
}

std::span<const uint8_t> ByteReader::take(uint64_t count) {
  const uint8_t* p = need(count);
  if (!p) return {};
  return {p, static_cast<size_t>(count)};
}

std::string ByteReader::fixedString(uint64_t fieldSize) {
  std::span<const uint8_t> field = take(fieldSize);
  // An 8-byte field holding "ab" then NULs gives "ab"; a failed take gives an empty string.
  size_t length = 0;
  while (length < field.size() && field[length] != 0) ++length;
  return std::string(reinterpret_cast<const char*>(field.data()), length);
}

void ByteWriter::u16le(uint16_t v) {
  appendLittle(m_out, v);
}
void ByteWriter::u16be(uint16_t v) {
  appendBig(m_out, v);
}
void ByteWriter::u32le(uint32_t v) {
  appendLittle(m_out, v);
}
void ByteWriter::u32be(uint32_t v) {
  appendBig(m_out, v);
}
void ByteWriter::u64le(uint64_t v) {
  appendLittle(m_out, v);
}
void ByteWriter::u64be(uint64_t v) {
  appendBig(m_out, v);
}
void ByteWriter::f32le(float v) {
  u32le(bitCast<uint32_t>(v));
}
void ByteWriter::f32be(float v) {
  u32be(bitCast<uint32_t>(v));
}

void ByteWriter::bytes(const void* data, size_t count) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  if (count) m_out.insert(m_out.end(), p, p + count);
}

bool ByteWriter::fixedString(std::string_view text, size_t fieldSize) {
  // Equal length fails too, because one NUL must follow: "abc" fits a 4-byte field but not a
  // 3-byte one.
  if (text.size() >= fieldSize) return false;
  bytes(text.data(), text.size());
  zeros(fieldSize - text.size());
  return true;
}

bool ByteWriter::patchU16le(size_t offset, uint16_t v) {
  return patchAt(m_out, offset, v, false);
}
bool ByteWriter::patchU32le(size_t offset, uint32_t v) {
  return patchAt(m_out, offset, v, false);
}
bool ByteWriter::patchU32be(size_t offset, uint32_t v) {
  return patchAt(m_out, offset, v, true);
}

}  // namespace os
