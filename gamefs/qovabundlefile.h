#pragma once
// A read-only stream over one archive entry. The entry is read and unpacked whole on
// the first read that needs it, then served from memory.
#include "gamefs/heapblock.h"
#include "gamefs/qovafile.h"

struct QovaEntry;

class QovaBundleFile : public QovaFile {
 public:
  QovaBundleFile(QovaBundle& owner, const QovaEntry& entry, const char* name);
  ~QovaBundleFile() override;

  QovaBundle* GetBundle() override;
  // Any negative position, or one past the size, moves to the end; always 0.
  int32_t Seek(int32_t position) override;
  int32_t Tell() override { return m_position; }
  int32_t GetLength() override;
  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void*, int32_t) override { return -1; }

 private:
  bool loadContent();

  QovaBundle& m_owner;
  const QovaEntry& m_entry;
  int32_t m_position = 0;
  HeapBytes m_content;
};
