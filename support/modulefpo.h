#pragma once
// Two small readers of a module's debugging data: a read-only view of a whole
// file, and the frame-pointer-omission (FPO) records of a PE executable's debug
// directory (type 3). ELF modules carry no such records, so for them the table
// is empty; the reader exists for PE files that come our way.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

class CVendrakFileMapping {
 public:
  enum ErrorState : int {
    kMapped = 0,
    kCannotOpenFile = 1,     // missing, unreadable or not a plain file
    kCannotMakeMapping = 2,  // empty or larger than the 32-bit size
    kCannotMapView = 3,
  };

  CVendrakFileMapping() = default;
  explicit CVendrakFileMapping(const char* path) { Open(path); }
  ~CVendrakFileMapping() { Close(); }
  CVendrakFileMapping(const CVendrakFileMapping&) = delete;
  CVendrakFileMapping& operator=(const CVendrakFileMapping&) = delete;

  bool Open(const char* path);
  void Close();

  int Error() const { return m_error; }
  uint32_t Size() const { return m_size; }
  std::span<const uint8_t> Bytes() const {
    return {static_cast<const uint8_t*>(m_view), m_view ? m_size : 0u};
  }

 private:
  int m_fd = -1;
  void* m_view = nullptr;
  uint32_t m_size = 0;
  int m_error = kCannotOpenFile;
};

// One 16-byte FPO record of the published debug format.
struct VendrakFpoRecord {
  uint32_t start = 0;   // function start, relative to the module base
  uint32_t length = 0;  // function length in bytes
  uint32_t localWords = 0;
  uint16_t parameterWords = 0;
  uint16_t frameFlags = 0;
};

class CVendrakModuleFpo {
 public:
  // A loaded module, by its base address: its file as the module table names it.
  explicit CVendrakModuleFpo(uint64_t moduleBase);
  // A module file that is (or would be) loaded at moduleBase.
  CVendrakModuleFpo(const char* path, uint64_t moduleBase);

  // The record whose function contains the address; none when the file has no
  // FPO records or no record covers it.
  std::optional<VendrakFpoRecord> FindRecord(uint64_t address) const;

 private:
  void locateDebugDirectory();

  CVendrakFileMapping m_file;
  uint64_t m_base = 0;
  uint64_t m_debugDirectoryOffset = 0;  // in the file
  uint32_t m_debugEntryCount = 0;
};
