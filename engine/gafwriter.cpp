/*
 * Builds GAF files in memory and writes them to disk. Build lays out the file header, an entry
 * offset table and, for each sequence, its entry with frame slots; writeFrame then emits each
 * frame header followed by its pixel data or, recursively, its sub-frame table. Each offset is
 * first written as a zero placeholder and patched once its target has a position, so every table
 * comes before what it indexes. WriteFile checks the format limits with fitsFormat before
 * building. EncodePixels and MakeFrame turn raw pixels into stored frame data using the two
 * run-length encoders.
 */
#include "engine/gafwriter.h"

#include "engine/gafformat.h"
#include "engine/gafframe.h"
#include "gamefs/qovafilesystem.h"
#include "platform/os/bytes.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

constexpr size_t kNameField = 32;
// Form 2 counts a row's bytes in at most 15 bits, each run in one byte.
constexpr size_t kMaxForm2RowBytes = 0x7FFF;
constexpr size_t kMaxForm2Run = 255;
// Form 1 counts a row's bytes in 16 bits; its worst row (single pixels between
// skips) takes three bytes per two pixels.
constexpr uint32_t kMaxForm1Width = 43690;

// Writes a 24-byte frame header at the current position and returns that position. The data field
// at offset 16 points just past the header for a leaf frame. For a frame with sub-frames it points
// at a table of 4-byte offsets, and each entry is filled as its sub-frame is written after the
// table, depth first.
uint32_t writeFrame(os::ByteWriter& out, const GafFrameRecord& frame) {
  const auto at = uint32_t(out.position());
  out.u16le(frame.width);
  out.u16le(frame.height);
  out.i16le(frame.originX);
  out.i16le(frame.originY);
  out.u8(frame.transparentIndex);
  out.u8(frame.compression);
  out.u8(uint8_t(frame.subFrames.size()));
  out.u8(frame.translucent);
  out.u32le(0);  // reserved
  out.u32le(0);  // data, patched below
  out.u32le(0);  // the loader's depth plane
  if (frame.subFrames.empty()) {
    out.patchU32le(at + 16, uint32_t(out.position()));
    out.bytes(frame.data);
    return at;
  }
  const auto table = uint32_t(out.position());
  out.patchU32le(at + 16, table);
  out.zeros(4 * frame.subFrames.size());
  for (size_t i = 0; i < frame.subFrames.size(); ++i)
    out.patchU32le(table + 4 * i, writeFrame(out, frame.subFrames[i]));
  return at;
}

// Checks the count at every nesting level, because writeFrame stores each level's sub-frame count
// in one byte.
bool fitsFormat(const GafFrameRecord& frame) {
  if (frame.subFrames.size() > std::numeric_limits<uint8_t>::max()) return false;
  return std::all_of(frame.subFrames.begin(), frame.subFrames.end(), fitsFormat);
}

// The entry count must fit the signed 16-bit count that readers take, and each frame count must
// fit the entry's 16-bit field.
bool fitsFormat(std::span<const GafSequenceRecord> sequences) {
  if (sequences.size() > size_t(std::numeric_limits<int16_t>::max())) return false;
  return std::all_of(sequences.begin(), sequences.end(), [](const GafSequenceRecord& sequence) {
    return sequence.name.size() <= kNameField &&
           sequence.frames.size() <= std::numeric_limits<uint16_t>::max() &&
           std::all_of(sequence.frames.begin(), sequence.frames.end(),
                       [](const GafFrameRecord& frame) { return fitsFormat(frame); });
  });
}

// Transparent and literal runs alternate, transparent first; what follows the last
// opaque pixel is left out, so a row of transparent pixels has no runs at all.
std::optional<std::vector<uint8_t>> encodeForm2(const uint8_t* pixels, uint16_t width,
                                                uint16_t height, uint8_t key) {
  std::vector<uint8_t> out;
  std::vector<uint8_t> runs;
  for (size_t row = 0; row < height; ++row) {
    const uint8_t* p = pixels + row * width;
    // Trailing transparent pixels are dropped, so a fully transparent row encodes as a single zero
    // count byte.
    size_t end = width;
    while (end > 0 && p[end - 1] == key) --end;
    runs.clear();
    for (size_t x = 0; x < end;) {
      // Each pass emits one skip byte and one literal byte, each capped at 255, so a longer run
      // splits into extra pairs with a zero partner. For example, 300 transparent pixels followed
      // by 4 opaque ones become 255,0 then 45,4 and the four bytes.
      size_t skip = 0;
      while (x + skip < end && p[x + skip] == key && skip < kMaxForm2Run) ++skip;
      runs.push_back(uint8_t(skip));
      x += skip;
      size_t literal = 0;
      while (x + literal < end && p[x + literal] != key && literal < kMaxForm2Run) ++literal;
      runs.push_back(uint8_t(literal));
      runs.insert(runs.end(), p + x, p + x + literal);
      x += literal;
    }
    if (runs.size() > kMaxForm2RowBytes) return std::nullopt;
    // A row under 128 bytes takes one count byte. A longer row takes two, high byte first with bit
    // 7 set: 300 bytes (0x12C) are written as 0x81, 0x2C.
    if (runs.size() < 0x80) {
      out.push_back(uint8_t(runs.size()));
    } else {
      out.push_back(uint8_t(0x80 | runs.size() >> 8));
      out.push_back(uint8_t(runs.size()));
    }
    out.insert(out.end(), runs.begin(), runs.end());
  }
  return out;
}

// The engine's own form-1 encoder over a raw frame of the pixels.
std::optional<std::vector<uint8_t>> encodeForm1(const uint8_t* pixels, uint16_t width,
                                                uint16_t height, uint8_t key) {
  // 43690 pixels at three bytes per two pixels is 65535, the largest 16-bit row count.
  if (width > kMaxForm1Width) return std::nullopt;
  GafFrame raw;
  raw.width = width;
  raw.height = height;
  raw.transparentIndex = key;
  raw.compression = GafFrame::kRaw;
  raw.data = const_cast<uint8_t*>(pixels);  // Compress only reads it
  raw.dataSize = size_t(width) * height;
  // Compress is called twice: first with no output to learn the size of the vector, then to fill
  // it.
  std::vector<uint8_t> out(GafFrame::Compress(nullptr, raw));
  GafFrame::Compress(out.data(), raw);
  return out;
}

}  // namespace

// The header is the version word, the 16-bit entry count and six zero bytes. One zeroed offset per
// entry follows, and each is patched as its entry is written.
std::vector<uint8_t> GafWriter::Build(std::span<const GafSequenceRecord> sequences) {
  std::vector<uint8_t> bytes;
  os::ByteWriter out(bytes);
  out.u32le(0x00010100);  // a version word that readers skip
  out.u16le(uint16_t(sequences.size()));
  out.u16le(0);
  out.u32le(0);
  out.zeros(4 * sequences.size());
  for (size_t e = 0; e < sequences.size(); ++e) {
    const GafSequenceRecord& sequence = sequences[e];
    const auto at = uint32_t(out.position());
    out.patchU32le(gafformat::kFileHeaderSize + 4 * e, at);
    // The entry header is the frame count, the loop flag and five zero bytes, then the name padded
    // with zeros to 32 bytes.
    out.u16le(uint16_t(sequence.frames.size()));
    out.u8(sequence.loop);
    out.zeros(5);
    const size_t nameLength = std::min(sequence.name.size(), kNameField);
    out.bytes(sequence.name.data(), nameLength);
    out.zeros(kNameField - nameLength);
    // All frame slots are reserved before any frame is written, so the slots stay contiguous after
    // the entry header. Each slot then receives the frame's header offset and, four bytes later,
    // its delay.
    out.zeros(gafformat::kFrameSlotSize * sequence.frames.size());
    for (size_t f = 0; f < sequence.frames.size(); ++f) {
      const size_t slot = at + gafformat::kEntryHeaderSize + gafformat::kFrameSlotSize * f;
      out.patchU32le(slot, writeFrame(out, sequence.frames[f]));
      out.patchU32le(slot + 4, sequence.frames[f].delay);
    }
  }
  return bytes;
}

bool GafWriter::WriteFile(const char* path, std::span<const GafSequenceRecord> sequences) {
  if (!path || !fitsFormat(sequences)) return false;
  const std::vector<uint8_t> bytes = Build(sequences);
  // QovaFileSystem::WriteFile takes an int32_t length, and success means it reported every byte as
  // written.
  if (bytes.size() > size_t(std::numeric_limits<int32_t>::max())) return false;
  return QovaFileSystem::WriteFile(path, bytes.data(), int32_t(bytes.size())) ==
         int32_t(bytes.size());
}

std::optional<std::vector<uint8_t>> GafWriter::EncodePixels(const uint8_t* pixels, uint16_t width,
                                                            uint16_t height,
                                                            uint8_t transparentIndex,
                                                            uint8_t compression) {
  // Null pixels are accepted only for an empty frame, and an unknown compression yields none.
  if (!pixels && size_t(width) * height > 0) return std::nullopt;
  switch (compression) {
    case GafFrame::kRaw: return std::vector<uint8_t>(pixels, pixels + size_t(width) * height);
    case GafFrame::kRunLength: return encodeForm1(pixels, width, height, transparentIndex);
    case GafFrame::kRunLength2: return encodeForm2(pixels, width, height, transparentIndex);
    default: return std::nullopt;
  }
}

std::optional<GafFrameRecord> GafWriter::MakeFrame(const uint8_t* pixels, uint16_t width,
                                                   uint16_t height, uint8_t transparentIndex,
                                                   uint8_t compression) {
  std::optional<std::vector<uint8_t>> data =
      EncodePixels(pixels, width, height, transparentIndex, compression);
  if (!data) return std::nullopt;
  // Origin, translucency and sub-frames keep their defaults, and delay stays 1.
  GafFrameRecord frame;
  frame.width = width;
  frame.height = height;
  frame.transparentIndex = transparentIndex;
  frame.compression = compression;
  frame.data = std::move(*data);
  return frame;
}
