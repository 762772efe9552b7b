#pragma once
// Writing GAF sprite files: named sequences of frames, each frame stored raw, in
// one of the two run-length forms, or as a list of sub-frames drawn in its place.
// The layout is the one GafFile::Load reads: the 12-byte file header and the entry
// offset table, then each entry with its frame slots, each frame header followed
// by its data (or by its sub-frame table and the sub-frames).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// One frame as it is stored: `data` holds its pixels already in the form that
// `compression` names (see GafWriter::EncodePixels), or nothing when the frame is
// made of sub-frames.
struct GafFrameRecord {
  uint16_t width = 0;
  uint16_t height = 0;
  int16_t originX = 0;
  int16_t originY = 0;
  uint8_t transparentIndex = 0;
  uint8_t compression = 0;  // GafFrame::kRaw, kRunLength or kRunLength2
  uint8_t translucent = 0;  // on sub-frames: drawn through the alpha table
  uint32_t delay = 1;       // ticks; readers use the low 16 bits
  std::vector<uint8_t> data;
  std::vector<GafFrameRecord> subFrames;  // at most 255
};

struct GafSequenceRecord {
  std::string name;  // at most 32 characters (a 32-character name has no terminator)
  uint8_t loop = 0;
  std::vector<GafFrameRecord> frames;
};

class GafWriter {
 public:
  // The file's bytes, laid out as given: no count, size or name is checked, so
  // tests can build damaged files too (a name is cut at its 32-byte field).
  static std::vector<uint8_t> Build(std::span<const GafSequenceRecord> sequences);
  // Builds the file and writes it through the file system (a temporary file renamed
  // over the target). False when it cannot be written or the sequences do not fit
  // the format: more than 32767 entries, 65535 frames or 255 sub-frames, a name
  // over 32 characters, or a file past 32-bit offsets.
  static bool WriteFile(const char* path, std::span<const GafSequenceRecord> sequences);

  // The stored form of width x height pixels (rows width apart) in the given
  // compression; pixels equal to the transparent index become skips in the two
  // run-length forms. None when a row does not fit its form's byte count.
  static std::optional<std::vector<uint8_t>> EncodePixels(const uint8_t* pixels, uint16_t width,
                                                          uint16_t height, uint8_t transparentIndex,
                                                          uint8_t compression);
  // A frame of those pixels in that compression, hot spot at its origin.
  static std::optional<GafFrameRecord> MakeFrame(const uint8_t* pixels, uint16_t width,
                                                 uint16_t height, uint8_t transparentIndex,
                                                 uint8_t compression);
};
