/*
 * Gives disk files the same reader interface as archive entries, and adds formatted output on top
 * of write. ArchiveFile owns one os::File and narrows its 64-bit positions and sizes to int. Its
 * readLine is built from read, tell and seek. The base write accepts nothing, so print fails on an
 * entry unless the text formats to nothing.
 */
#include "update/zipman/zipentryreader.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

int ZipEntryReader::write(const void*, int) {
  return 0;
}

bool ZipEntryReader::print(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  // vsnprintf returns the whole length the text needs, so 1024 or more means it was cut short: a
  // 1030-character text leaves only 1023 in text and print returns false.
  const int length = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (length < 0 || length >= static_cast<int>(sizeof text)) return false;
  return write(text, length) == length;
}

std::unique_ptr<ArchiveFile> ArchiveFile::open(std::string_view windowsPath, os::OpenMode mode) {
  os::File file;
  if (!file.open(windowsPath, mode)) return nullptr;
  return std::unique_ptr<ArchiveFile>(new ArchiveFile(std::move(file)));
}

std::unique_ptr<ArchiveFile> ArchiveFile::openBelow(os::ConfinedFolder& folder,
                                                    std::string_view path, os::OpenMode mode) {
  os::File file;
  if (!folder.openFile(path, mode, file)) return nullptr;
  return std::unique_ptr<ArchiveFile>(new ArchiveFile(std::move(file)));
}

int ArchiveFile::tell() {
  // Clamped so a file longer than INT_MAX bytes reports INT_MAX instead of a wrapped negative
  // value.
  return static_cast<int>(std::min<int64_t>(m_file.tell(), INT_MAX));
}

int ArchiveFile::size() {
  return static_cast<int>(std::min<int64_t>(m_file.size(), INT_MAX));
}

int ArchiveFile::read(void* buffer, int count) {
  if (count <= 0) return 0;
  int done = 0;
  // The file may hand back fewer bytes than asked, so this loops until count is reached or a read
  // yields nothing; a short result then means end of file or an error.
  while (done < count) {
    const int64_t n =
        m_file.read(static_cast<char*>(buffer) + done, static_cast<size_t>(count - done));
    if (n <= 0) break;
    done += static_cast<int>(n);
  }
  return done;
}

int ArchiveFile::write(const void* buffer, int count) {
  if (count <= 0) return 0;
  // All or nothing: a failed write reports 0, never a partial count.
  return m_file.write(buffer, static_cast<size_t>(count)) ? count : 0;
}

bool ArchiveFile::seek(int position) {
  // Succeeds only when the file lands exactly on position; negative positions are refused before
  // the file is touched.
  return position >= 0 && m_file.seek(position, os::SeekFrom::Begin) == position;
}

bool ArchiveFile::readLine(char* buffer, int capacity) {
  if (buffer == nullptr || capacity < 2) return false;
  const int start = tell();
  // Reads as much as fits, then seeks back to just past the line feed. With capacity 8 over
  // "ab\ncd", 5 bytes are read and length becomes 3. The buffer then holds "ab\n" and the position
  // moves to start + 3.
  const int got = read(buffer, capacity - 1);
  if (got <= 0) {
    buffer[0] = '\0';
    return false;
  }
  int length = got;
  if (const void* feed = std::memchr(buffer, '\n', static_cast<size_t>(got)))
    length = static_cast<int>(static_cast<const char*>(feed) - buffer) + 1;
  // length is at most capacity - 1, so the terminator always fits.
  buffer[length] = '\0';
  seek(start + length);
  return true;
}

int64_t ArchiveFile::time() {
  const std::optional<os::FileTimes> times = m_file.times();
  // writeTime is in nanoseconds; 0 is returned when the file's times cannot be read.
  return times ? times->writeTime / 1000000000 : 0;
}
