#pragma once

#include "update/zipman/ziparchivedata.h"

// An entry stored without compression (method 0): its data is read straight
// from the archive.
class ZipStoredEntry : public ZipArchiveEntry {
 public:
  using ZipArchiveEntry::ZipArchiveEntry;

  int tell() override { return static_cast<int>(m_position); }
  int size() override { return static_cast<int>(info().uncompressedSize); }
  int read(void* buffer, int count) override;
  // Any position from 0 to size() inclusive.
  bool seek(int position) override;
  bool readLine(char* buffer, int capacity) override;

 private:
  uint32_t m_position = 0;
};
