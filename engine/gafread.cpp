// Reading one frame of a GAF file through an open file, without loading it all:
// the map editor's size queries and previews of single sprites.
#include "engine/gaffile.h"

#include "engine/gafformat.h"
#include "gamefs/qovafilesystem.h"
#include "platform/os/bytes.h"
#include "platform/os/text.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {

using gafformat::kFrameHeaderSize;

class OpenGaf {
 public:
  explicit OpenGaf(const char* path)
      : m_file(path ? QovaFileSystem::OpenReadPackaged(path) : nullptr) {
    if (m_file) m_length = QovaFileSystem::GetLength(m_file);
  }
  ~OpenGaf() {
    if (m_file) QovaFileSystem::Close(m_file);
  }
  OpenGaf(const OpenGaf&) = delete;
  OpenGaf& operator=(const OpenGaf&) = delete;

  bool isOpen() const { return m_file && m_length >= 0; }
  uint64_t length() const { return uint64_t(m_length); }

  // Reads count bytes at offset; false when they do not all lie in the file.
  bool readAt(uint64_t offset, void* buffer, uint64_t count) {
    if (offset > length() || count > length() - offset) return false;
    return QovaFileSystem::Seek(m_file, int32_t(offset)) != -1 &&
           QovaFileSystem::Read(m_file, buffer, int32_t(count)) == int32_t(count);
  }
  bool readU32(uint64_t offset, uint32_t& value) {
    uint8_t bytes[4];
    if (!readAt(offset, bytes, 4)) return false;
    value = os::ByteReader(bytes, 4).u32le();
    return true;
  }

 private:
  QovaFile* m_file;
  int32_t m_length = -1;
};

// The header of a frame, as it lies in the file, and where its data starts.
struct FoundFrame {
  GafFrame header;
  uint64_t dataOffset = 0;
};

bool readHeader(OpenGaf& file, uint64_t offset, FoundFrame& out) {
  uint8_t bytes[kFrameHeaderSize];
  if (!file.readAt(offset, bytes, kFrameHeaderSize)) return false;
  os::ByteReader reader(bytes, kFrameHeaderSize);
  return gafformat::readFrameHeader(reader, out.header, out.dataOffset);
}

// The first frame of the named entry, or its first sub-frame when it has them.
bool findFirstFrame(OpenGaf& file, const char* name, FoundFrame& out) {
  uint8_t countBytes[2];
  if (!name || !file.readAt(4, countBytes, 2)) return false;
  const int16_t count = int16_t(countBytes[0] | countBytes[1] << 8);
  for (int32_t i = 0; i < count; ++i) {
    uint32_t entry = 0;
    char entryName[GafEntry::kNameSize + 1] = {};
    if (!file.readU32(gafformat::kFileHeaderSize + 4 * uint64_t(i), entry) ||
        !file.readAt(uint64_t(entry) + 8, entryName, GafEntry::kNameSize))
      return false;
    if (!os::equalNoCase(entryName, name)) continue;
    uint32_t frameOffset = 0;
    if (!file.readU32(uint64_t(entry) + gafformat::kEntryHeaderSize, frameOffset) ||
        !readHeader(file, frameOffset, out))
      return false;
    if (out.header.subFrameCount == 0) return true;
    uint32_t subOffset = 0;
    return file.readU32(out.dataOffset, subOffset) && readHeader(file, subOffset, out);
  }
  return false;
}

}  // namespace

void GafFile::GetFrameSize(const char* path, const char* name, int32_t* height, int32_t* width) {
  *height = 0;
  *width = 0;
  OpenGaf file(path);
  FoundFrame found;
  if (file.isOpen() && findFirstFrame(file, name, found)) {
    *height = found.header.height;
    *width = found.header.width;
  }
}

GafFrame* GafFile::ReadFrame(const char* path, const char* name) {
  OpenGaf file(path);
  FoundFrame found;
  if (!file.isOpen() || !findFirstFrame(file, name, found) || found.dataOffset > file.length())
    return nullptr;
  GafFrame& h = found.header;
  const uint64_t available = file.length() - found.dataOffset;
  const uint64_t raw = uint64_t(h.width) * h.height;
  // Raw pixels must all be there; packed data never outgrows twice the pixel
  // count, and is cut at the end of the file, so the block stays as small as
  // the file allows.
  if (h.compression == GafFrame::kRaw && raw > available) return nullptr;
  const uint64_t size = h.compression == GafFrame::kRaw ? raw : std::min(raw * 2, available);
  auto* frame = static_cast<GafFrame*>(std::malloc(sizeof(GafFrame)));
  auto* data = static_cast<uint8_t*>(std::calloc(size ? size : 1, 1));
  if (!frame || !data || !file.readAt(found.dataOffset, data, size)) {
    std::free(frame);
    std::free(data);
    return nullptr;
  }
  new (frame) GafFrame(h);
  frame->subFrameCount = 0;
  frame->data = data;
  frame->dataSize = size_t(size);
  return frame;
}

void GafFile::FreeFrame(GafFrame* frame) {
  if (!frame) return;
  std::free(frame->data);
  std::free(frame);
}
