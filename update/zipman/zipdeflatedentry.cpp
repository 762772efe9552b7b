/*
 * Adapts InflateStream to the entry interface: each positional call is forwarded to the stream,
 * which pulls compressed bytes from the archive through readCompressed.
 */
#include "update/zipman/zipdeflatedentry.h"

ZipDeflatedEntry::ZipDeflatedEntry(std::shared_ptr<ZipArchiveData> archive,
                                   const ZipEntryInfo& info)
    : ZipArchiveEntry(std::move(archive), info),
      m_stream(*this, info.compressedSize, info.uncompressedSize) {}

int ZipDeflatedEntry::read(void* buffer, int count) {
  if (count <= 0) return 0;
  return static_cast<int>(m_stream.read(buffer, static_cast<uint32_t>(count)));
}
