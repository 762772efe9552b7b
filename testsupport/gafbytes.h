#pragma once
// Hand-built GAF files for the tests, through the engine's GAF writer: frames carry
// their stored bytes as given, so a test can also lay out frames no encoder makes.
#include "engine/gafwriter.h"

#include <cstdint>
#include <vector>

namespace enginetest {

using TestFrame = GafFrameRecord;
using TestEntry = GafSequenceRecord;

inline std::vector<uint8_t> buildGaf(const std::vector<TestEntry>& entries) {
  return GafWriter::Build(entries);
}

// A raw frame of the given pixels, rows width apart.
inline TestFrame rawFrame(uint16_t width, uint16_t height, std::vector<uint8_t> pixels,
                          uint8_t key = 0) {
  TestFrame frame;
  frame.width = width;
  frame.height = height;
  frame.transparentIndex = key;
  frame.data = std::move(pixels);
  return frame;
}

}  // namespace enginetest
