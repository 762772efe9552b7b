#pragma once

#include <cstdint>

// The update library's stream: what the metamap builder, the verifier and the
// transfer tasks read from and write to. A local file (NyraFileStream) and a
// zip entry (NyraZipEntryStream) both implement it. Failures return -1 (or
// false / 0 as noted) and set the library's error number (nyraerrors.h).
class NyraStream {
 public:
  enum OpenMode {
    kReadExisting,     // the file must exist; reads only
    kReadWriteCreate,  // created when missing, truncated when present
  };
  enum Origin { kFromStart = 0, kFromCurrent = 1, kFromEnd = 2 };

  NyraStream() = default;
  NyraStream(const NyraStream&) = delete;
  NyraStream& operator=(const NyraStream&) = delete;
  virtual ~NyraStream() = default;

  // 0 when closed; -1 with the error number when nothing was open or the
  // close failed.
  virtual int close() = 0;
  // The name opened when open() is given none; null when the stream has no
  // default name.
  virtual const char* path() const { return nullptr; }
  // Length of the data in bytes; 0 (with error number 13 for a file) when
  // not open.
  virtual int64_t size() = 0;
  virtual bool isOpen() const = 0;
  // Opens path, or path() when path is null. False with the error number set
  // on failure (13 when already open, 22 when there is no name).
  virtual bool open(const char* path, OpenMode mode) = 0;
  // Bytes done (fewer at the end, 0 when nothing is left) or -1.
  virtual int read(void* buffer, int count) = 0;
  // The new position from the start, or -1.
  virtual int64_t seek(int64_t offset, int origin) = 0;
  // Bytes written or -1; read-only streams return 0.
  virtual int write(const void* buffer, int count) = 0;

  int64_t tell() { return seek(0, kFromCurrent); }
};
