/*
 * Builds GAF images in memory for tests: a header and an entry offset table, then each entry's
 * head, name and frame slot table, then each frame header followed by its pixels or by a sub-frame
 * offset table and the sub-frames. Tables are reserved as zeros and patched once the things they
 * point to have been written.
 */
#pragma once
// Hand-built GAF files for the tests: entries of frames laid out the way the
// game's files are, every offset counted from the start of the file.
#include "platform/os/bytes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace enginetest {

// Fields mirror the 24-byte frame header. data is written only when subFrames is empty, and delay
// goes into the entry's slot, not into the header.
struct TestFrame {
  uint16_t width = 0;
  uint16_t height = 0;
  int16_t originX = 0;
  int16_t originY = 0;
  uint8_t key = 0;
  uint8_t compression = 0;
  uint8_t translucent = 0;
  uint32_t delay = 1;
  std::vector<uint8_t> data;
  std::vector<TestFrame> subFrames;
};

struct TestEntry {
  std::string name;
  uint8_t loop = 0;
  std::vector<TestFrame> frames;
};

// Returns the offset of the header it wrote. The middle of the three trailing words, at +16, is
// patched to point at the pixels or at the sub-frame table. The sub-frame count is stored in 8
// bits, so more than 255 would wrap.
inline uint32_t writeTestFrame(os::ByteWriter& out, const TestFrame& frame) {
  const auto at = uint32_t(out.position());
  out.u16le(frame.width);
  out.u16le(frame.height);
  out.i16le(frame.originX);
  out.i16le(frame.originY);
  out.u8(frame.key);
  out.u8(frame.compression);
  out.u8(uint8_t(frame.subFrames.size()));
  out.u8(frame.translucent);
  out.u32le(0);
  out.u32le(0);  // data, patched below
  out.u32le(0);
  if (frame.subFrames.empty()) {
    out.patchU32le(at + 16, uint32_t(out.position()));
    out.bytes(frame.data.data(), frame.data.size());
    return at;
  }
  // A table of 4-byte offsets is reserved, then each sub-frame is written recursively after it and
  // its offset patched in.
  const auto table = uint32_t(out.position());
  out.patchU32le(at + 16, table);
  out.zeros(4 * frame.subFrames.size());
  for (size_t i = 0; i < frame.subFrames.size(); ++i)
    out.patchU32le(table + 4 * i, writeTestFrame(out, frame.subFrames[i]));
  return at;
}

// 12-byte header with the entry count at 4 and the offset table at 12. Each entry has a 2-byte
// frame count, the loop byte, 5 zeros, a 32-byte name and 8-byte slots from +40 holding a frame
// offset and a delay.
inline std::vector<uint8_t> buildGaf(const std::vector<TestEntry>& entries) {
  std::vector<uint8_t> bytes;
  os::ByteWriter out(bytes);
  out.u32le(0x00010100);
  out.u16le(uint16_t(entries.size()));
  out.u16le(0);
  out.u32le(0);
  out.zeros(4 * entries.size());
  for (size_t e = 0; e < entries.size(); ++e) {
    const TestEntry& entry = entries[e];
    const auto at = uint32_t(out.position());
    out.patchU32le(12 + 4 * e, at);
    out.u16le(uint16_t(entry.frames.size()));
    out.u8(entry.loop);
    out.zeros(5);
    out.fixedString(entry.name, 32);
    out.zeros(8 * entry.frames.size());
    for (size_t f = 0; f < entry.frames.size(); ++f) {
      out.patchU32le(at + 40 + 8 * f, writeTestFrame(out, entry.frames[f]));
      out.patchU32le(at + 44 + 8 * f, entry.frames[f].delay);
    }
  }
  return bytes;
}

// A raw frame of the given pixels, rows width apart.
inline TestFrame rawFrame(uint16_t width, uint16_t height, std::vector<uint8_t> pixels,
                          uint8_t key = 0) {
  TestFrame frame;
  frame.width = width;
  frame.height = height;
  frame.key = key;
  frame.data = std::move(pixels);
  return frame;
}

}  // namespace enginetest
