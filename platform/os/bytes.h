#pragma once
// Bounds-checked byte readers and writers. Every file record of the system is read
// and written field by field through these, never by casting bytes to structs, so a
// short or damaged file can only make a read fail, never read past its buffer.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace os {

// Little-endian fields at a position the caller has already checked, for loops over
// arrays whose bounds were validated once (terrain grids, pixel rows).
inline uint16_t loadU16le(const uint8_t* at) {
  return uint16_t(at[0] | at[1] << 8);
}
inline uint32_t loadU32le(const uint8_t* at) {
  return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}
inline void storeU16le(uint8_t* at, uint16_t v) {
  at[0] = uint8_t(v);
  at[1] = uint8_t(v >> 8);
}
inline void storeU32le(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
}

// Reads little- and big-endian fields from a byte span. A read that does not fit
// returns 0 (or an empty span), leaves the position where it was and sets a sticky
// failure flag, so a parser can read a whole record and check `failed()` once.
class ByteReader {
 public:
  ByteReader() = default;
  explicit ByteReader(std::span<const uint8_t> data) : m_data(data) {}
  ByteReader(const void* data, size_t size) : m_data(static_cast<const uint8_t*>(data), size) {}

  size_t size() const { return m_data.size(); }
  size_t position() const { return m_pos; }
  size_t remaining() const { return m_data.size() - m_pos; }
  bool failed() const { return m_failed; }
  bool ok() const { return !m_failed; }
  // True when `count` more bytes are present (64-bit safe; never sets the flag).
  bool has(uint64_t count) const { return count <= remaining(); }

  // Moves to an absolute offset; an offset beyond the end fails.
  bool seek(uint64_t offset);
  bool skip(uint64_t count);

  uint8_t u8();
  int8_t i8() { return static_cast<int8_t>(u8()); }
  uint16_t u16le();
  uint16_t u16be();
  uint32_t u32le();
  uint32_t u32be();
  uint64_t u64le();
  uint64_t u64be();
  int16_t i16le() { return static_cast<int16_t>(u16le()); }
  int16_t i16be() { return static_cast<int16_t>(u16be()); }
  int32_t i32le() { return static_cast<int32_t>(u32le()); }
  int32_t i32be() { return static_cast<int32_t>(u32be()); }
  int64_t i64le() { return static_cast<int64_t>(u64le()); }
  float f32le();
  float f32be();
  double f64le();

  // Copies `count` bytes out; on failure `out` is left untouched.
  bool bytes(void* out, uint64_t count);
  // A view of the next `count` bytes (empty and failed when they are not there).
  std::span<const uint8_t> take(uint64_t count);
  // A fixed-size text field: the bytes up to the first NUL (or the whole field).
  std::string fixedString(uint64_t fieldSize);
  // Everything from the position to the end, without moving.
  std::span<const uint8_t> rest() const { return m_data.subspan(m_pos); }

 private:
  const uint8_t* need(uint64_t count);

  std::span<const uint8_t> m_data;
  size_t m_pos = 0;
  bool m_failed = false;
};

// Appends little- and big-endian fields to a caller's vector; `patch*` overwrites
// a field written earlier (sizes and offsets known only after the body) and fails
// when the field would not lie inside what was written.
class ByteWriter {
 public:
  explicit ByteWriter(std::vector<uint8_t>& out) : m_out(out) {}

  size_t position() const { return m_out.size(); }

  void u8(uint8_t v) { m_out.push_back(v); }
  void u16le(uint16_t v);
  void u16be(uint16_t v);
  void u32le(uint32_t v);
  void u32be(uint32_t v);
  void u64le(uint64_t v);
  void u64be(uint64_t v);
  void i16le(int16_t v) { u16le(static_cast<uint16_t>(v)); }
  void i32le(int32_t v) { u32le(static_cast<uint32_t>(v)); }
  void f32le(float v);
  void f32be(float v);
  void bytes(const void* data, size_t count);
  void bytes(std::span<const uint8_t> data) { bytes(data.data(), data.size()); }
  void zeros(size_t count) { m_out.insert(m_out.end(), count, 0); }
  // A fixed-size text field: the text, then NULs up to the field size. Fails (and
  // writes nothing) when the text does not fit with at least one NUL.
  bool fixedString(std::string_view text, size_t fieldSize);

  bool patchU16le(size_t offset, uint16_t v);
  bool patchU32le(size_t offset, uint32_t v);
  bool patchU32be(size_t offset, uint32_t v);

 private:
  std::vector<uint8_t>& m_out;
};

}  // namespace os
