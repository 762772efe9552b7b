#pragma once
// A QovaFile over a file on disk.
#include "gamefs/qovafile.h"
#include "platform/os/files.h"

class QovaDiskFile : public QovaFile {
 public:
  QovaDiskFile(const char* name, os::File&& file);

  QovaBundle* GetBundle() override { return nullptr; }
  // -1 moves to the end. The new position, or -1.
  int32_t Seek(int32_t position) override;
  int32_t Tell() override;
  // -1 for a file beyond the 32-bit interface's reach, which no caller could read
  // whole.
  int32_t GetLength() override;
  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;

 private:
  os::File m_file;
};
