#include "support/vendrakfile.h"

#include <sys/file.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>

#include "platform/os/memory.h"
#include "support/debugoutput.h"

namespace {

// Formatted output stops at 1024 characters, the limit of the Windows formatter
// the debug message below still names; a longer text is cut there.
constexpr int kFormatLimit = 1024;
constexpr size_t kFormatBuffer = 2000;

size_t recordBytes() {
  return (sizeof(VendrakFile) + os::pageSize() - 1) / os::pageSize() * os::pageSize();
}

VendrakFile* newRecord() {
  void* memory = os::reserveMemory(recordBytes());
  if (memory == nullptr) return nullptr;
  if (!os::commitMemory(memory, recordBytes())) {
    os::releaseMemory(memory, recordBytes());
    return nullptr;
  }
  return new (memory) VendrakFile;
}

void deleteRecord(VendrakFile* file) {
  file->~VendrakFile();
  os::releaseMemory(file, recordBytes());
}

bool openLocked(VendrakFile& record, const char* path, bool write, bool append) {
  const os::OpenMode mode = !write   ? os::OpenMode::Read
                            : append ? os::OpenMode::Append
                                     : os::OpenMode::OpenAlways;
  if (!record.file.open(path, mode)) return false;
  // Not shared while open; an old file is emptied only once it is ours.
  if (flock(record.file.fd(), LOCK_EX | LOCK_NB) != 0) return false;
  return !write || append || record.file.truncate(0);
}

int formatInto(char* buffer, const char* format, va_list arguments) {
  return std::vsnprintf(buffer, kFormatLimit + 1, format, arguments);
}

void writeAll(int handle, const char* text, size_t length) {
  while (length > 0) {
    const ssize_t written = write(handle, text, length);
    if (written <= 0) return;
    text += written;
    length -= static_cast<size_t>(written);
  }
}

// Line ends that grow when they become CR LF: every LF, and every CR that no
// LF follows.
size_t lineEndGrowth(const char* text, size_t length) {
  size_t growth = 0;
  for (size_t i = 0; i < length; ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == length || text[i + 1] != '\n'))) ++growth;
  }
  return growth;
}

// Turns every line end of the first length bytes into CR LF in place, when the
// buffer's free bytes (besides a terminator) exceed the growth: the text moves
// to the buffer's end and is copied forward converting. The new length, or
// nothing when there is no room. Counted, not terminated, so that a zero byte
// in a file's text is written like any other.
std::optional<size_t> convertInPlace(char* text, size_t length, size_t bufferSize) {
  if (length + 1 > bufferSize || bufferSize - length - 1 <= lineEndGrowth(text, length))
    return std::nullopt;
  const char* moved =
      static_cast<const char*>(std::memmove(text + bufferSize - length - 1, text, length));
  size_t out = 0;
  for (size_t i = 0; i < length; ++i) {
    const char c = moved[i];
    if (c == '\r' || c == '\n') {
      text[out++] = '\r';
      text[out++] = '\n';
      if (c == '\r' && i + 1 < length && moved[i + 1] == '\n') ++i;
    } else {
      text[out++] = c;
    }
  }
  return out;
}

// Writes the pending bytes; a CR at the end of a full buffer waits for the
// next write, so a CR LF split between two flushes stays one line end.
void writePending(VendrakFile* file, bool keepTrailingCr) {
  if (file->fill == 0) return;
  size_t count = file->fill;
  const bool holdCr = keepTrailingCr && !file->binary && file->buffer[count - 1] == '\r';
  if (holdCr) --count;
  if (count > 0) {
    // The buffer always has room for the pending bytes converted.
    if (!file->binary)
      count = convertInPlace(file->buffer, count, sizeof file->buffer).value_or(count);
    file->file.write(file->buffer, count);
    file->file.sync();
  }
  file->buffer[0] = '\r';
  file->fill = holdCr ? 1 : 0;
}

}  // namespace

VendrakFile* Vendrak_FileOpen(const char* path, const char* mode) {
  if (path == nullptr || mode == nullptr) return nullptr;
  const bool append = std::strchr(mode, 'a') != nullptr;
  const bool write = append || std::strchr(mode, 'w') != nullptr;
  VendrakFile* file = newRecord();
  if (file == nullptr) return nullptr;
  if (!openLocked(*file, path, write, append)) {
    deleteRecord(file);
    return nullptr;
  }
  file->reading = write ? 0 : 1;
  file->binary = std::strchr(mode, 'b') != nullptr ? 1 : 0;
  return file;
}

void Vendrak_FileWrite(const void* data, size_t itemSize, size_t itemCount, VendrakFile* file) {
  if (file == nullptr || data == nullptr) return;
  const char* bytes = static_cast<const char*>(data);
  size_t left = itemSize * itemCount;
  while (left > 0) {
    const size_t room = VendrakFile::kPendingLimit - file->fill;
    const size_t chunk = left < room ? left : room;
    std::memcpy(file->buffer + file->fill, bytes, chunk);
    file->fill += static_cast<uint32_t>(chunk);
    bytes += chunk;
    left -= chunk;
    if (file->fill == VendrakFile::kPendingLimit) writePending(file, true);
  }
}

int Vendrak_FilePrintf(VendrakFile* file, const char* format, ...) {
  char text[kFormatBuffer];
  va_list arguments;
  va_start(arguments, format);
  const int length = formatInto(text, format, arguments);
  va_end(arguments);
  if (length < 0) {
    Vendrak_DebugOutput("Buffer overflow.\n");
    vendrak::debugBreak();
    return length;
  }
  const int stored = length < kFormatLimit ? length : kFormatLimit;
  if (stored == kFormatLimit && Vendrak_IsDebuggerPresent()) {
    Vendrak_DebugOutput("wvsprintf() limit hit - characters may have been lost.\n");
    vendrak::debugBreak();
  }
  Vendrak_FileWrite(text, 1, static_cast<size_t>(stored), file);
  return stored;
}

void Vendrak_FilePuts(const char* text, VendrakFile* file) {
  if (text != nullptr) Vendrak_FileWrite(text, 1, std::strlen(text), file);
}

size_t Vendrak_FileRead(VendrakFile* file, void* buffer, size_t size) {
  if (file == nullptr) return 0;
  const int64_t count = file->file.read(buffer, size);
  return count < 0 ? 0 : static_cast<size_t>(count);
}

int Vendrak_FileGetHandle(VendrakFile* file) {
  if (file == nullptr) return -1;
  Vendrak_FileFlush(file);
  return file->file.fd();
}

void Vendrak_FileFlush(VendrakFile* file) {
  if (file != nullptr) writePending(file, false);
}

void Vendrak_FileClose(VendrakFile* file) {
  if (file == nullptr) return;
  Vendrak_FileFlush(file);
  file->file.close();
  deleteRecord(file);
}

void Vendrak_WriteFormatted(int handle, const char* format, ...) {
  char text[kFormatBuffer];
  va_list arguments;
  va_start(arguments, format);
  const int length = formatInto(text, format, arguments);
  va_end(arguments);
  if (length >= 0) writeAll(handle, text, std::strlen(text));
}

bool Vendrak_ConvertToCRLF(char* text, size_t bufferSize) {
  if (text == nullptr) return false;
  const std::optional<size_t> converted = convertInPlace(text, std::strlen(text), bufferSize);
  if (!converted) return false;
  text[*converted] = '\0';
  return true;
}

const char* Vendrak_GetFileName(const char* path) {
  if (path == nullptr) return nullptr;
  const char* name = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '\\' || *p == '/') name = p + 1;
  }
  return name;
}

const char* Vendrak_GetExtension(const char* path) {
  const char* name = Vendrak_GetFileName(path);
  if (name == nullptr) return nullptr;
  const char* dot = std::strrchr(name, '.');
  return dot != nullptr ? dot : name + std::strlen(name);
}
