#pragma once
// The library's own small buffered file, used for logs and reports. Its record
// does not live on the support heap, so it keeps working after heap damage.
// In text mode every line end (CR, LF or CR LF) reaches the disk as CR LF.

#include <cstddef>
#include <cstdint>

#include "platform/os/files.h"

struct VendrakFile {
  static constexpr size_t kPendingLimit = 500;
  // Room for the pending bytes with every one of them turned into CR LF: the
  // conversion wants more free bytes than line ends that grow, besides the
  // terminator.
  static constexpr size_t kBufferSize = 2 * kPendingLimit + 2;

  os::File file;
  uint8_t reading = 0;
  uint8_t binary = 0;
  char buffer[kBufferSize] = {};
  uint32_t fill = 0;
};

// Mode letters as for the runtime's file open: "w" or "a" write ("a" appends),
// anything else reads; "b" is binary. The path is in the system's Windows form.
// Files are locked exclusively while open, and written through to disk.
VendrakFile* Vendrak_FileOpen(const char* path, const char* mode);
void Vendrak_FileWrite(const void* data, size_t itemSize, size_t itemCount, VendrakFile* file);
int Vendrak_FilePrintf(VendrakFile* file, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
void Vendrak_FilePuts(const char* text, VendrakFile* file);
// Reads straight from the file; 0 on failure.
size_t Vendrak_FileRead(VendrakFile* file, void* buffer, size_t size);
// The descriptor, after the pending bytes have been written.
int Vendrak_FileGetHandle(VendrakFile* file);
void Vendrak_FileFlush(VendrakFile* file);
void Vendrak_FileClose(VendrakFile* file);

// Formats (at most 1024 characters) and writes the text to a descriptor.
void Vendrak_WriteFormatted(int handle, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Turns every CR, LF and CR LF of the text into CR LF, in place, when the
// buffer has room for it (its free bytes must exceed the number of line ends
// that grow); otherwise the text stays as it is. Returns whether it converted.
bool Vendrak_ConvertToCRLF(char* text, size_t bufferSize);

// The part behind the last '\' or '/', and the file name's extension from its
// last '.' (the end of the text when there is none).
const char* Vendrak_GetFileName(const char* path);
const char* Vendrak_GetExtension(const char* path);
