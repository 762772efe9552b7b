#pragma once
// The GAF file's fixed record sizes and the one reader of a frame header, shared
// by the whole-file loader and the single-frame reads.
#include "engine/gafframe.h"
#include "platform/os/bytes.h"

#include <cstdint>

namespace gafformat {

constexpr uint64_t kFileHeaderSize = 12;
constexpr uint64_t kEntryHeaderSize = 40;
constexpr uint64_t kFrameHeaderSize = 24;
constexpr uint64_t kFrameSlotSize = 8;

// Reads the 24-byte header at the reader's position into the frame's fields and
// its data offset; false when the bytes are not there.
bool readFrameHeader(os::ByteReader& reader, GafFrame& header, uint64_t& dataOffset);

}  // namespace gafformat
