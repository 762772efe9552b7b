#pragma once

#include "update/zipman/inflatestream.h"
#include "update/zipman/ziparchivedata.h"

// An entry compressed with deflate (method 8), decoded as it is read through a
// fixed 64 KB window; memory does not grow with the entry.
class ZipDeflatedEntry : public ZipArchiveEntry, private InflateSource {
 public:
  ZipDeflatedEntry(std::shared_ptr<ZipArchiveData> archive, const ZipEntryInfo& info);

  int tell() override { return static_cast<int>(m_stream.tell()); }
  int size() override { return static_cast<int>(m_stream.size()); }
  int read(void* buffer, int count) override;
  void rewind() override { m_stream.rewind(); }
  // Any position from 0 to size() inclusive; false when the data up to it is corrupt.
  bool seek(int position) override { return m_stream.seek(position); }
  bool readLine(char* buffer, int capacity) override { return m_stream.readLine(buffer, capacity); }

 private:
  uint32_t readCompressed(uint64_t offset, uint8_t* buffer, uint32_t count) override {
    return readData(offset, buffer, count);
  }
  InflateStream m_stream;
};
