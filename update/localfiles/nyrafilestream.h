#pragma once

#include <string_view>

#include "platform/os/confinedfolder.h"
#include "platform/os/files.h"
#include "update/nyrastream.h"

// A local file opened through the operating-system layer. Paths are in the
// system's own (Windows) form; the platform layer maps them to the disk.
class NyraFileStream : public NyraStream {
 public:
  NyraFileStream() = default;

  int close() override;
  int64_t size() override;
  bool isOpen() const override { return m_file.isOpen(); }
  bool open(const char* path, OpenMode mode) override;
  // Opens a path below a confined folder, following no link on the way.
  bool openBelow(os::ConfinedFolder& folder, std::string_view path, OpenMode mode);
  int read(void* buffer, int count) override;
  int64_t seek(int64_t offset, int origin) override;
  int write(const void* buffer, int count) override;
  // The system's descriptor while open, else -1.
  int descriptor() const { return m_file.fd(); }

 private:
  os::File m_file;
};
