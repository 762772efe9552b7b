#pragma once
// An open file of the game engine's file system, read the same way whether it lies
// on disk or inside a mounted archive.
#include <cstdint>

class QovaBundle;

class QovaFile {
 public:
  static constexpr int kMaxNameLength = 255;

  virtual ~QovaFile() = default;
  // The archive the file comes from; null for disk files.
  virtual QovaBundle* GetBundle() = 0;
  // -1 means the end. Callers test only for -1 as the failure result.
  virtual int32_t Seek(int32_t position) = 0;
  virtual int32_t Tell() = 0;
  virtual int32_t GetLength() = 0;
  // Bytes copied (0 at the end), or -1.
  virtual int32_t Read(void* buffer, int32_t count) = 0;
  virtual int32_t Write(const void* buffer, int32_t count) = 0;

  // The name as opened, at most kMaxNameLength characters.
  const char* GetName() const { return m_name; }

 protected:
  explicit QovaFile(const char* name);

 private:
  char m_name[kMaxNameLength + 1];
};
